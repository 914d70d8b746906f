// What the stand-in host can imitate of the hosts that load filters, as data.
#pragma once

#include <string>

#include "hostapi/HostApi.h"

namespace standin {

struct HostProfile {
    const char* name;            // as the command line spells it
    const char* executableName;  // the file name the module entry identifies
    int hostKind;                // what the module entry makes of that name
    OSType hostSig;
    bool keepsDataSlot;    // the data slot survives from one run to the next
    bool keepsParameters;  // `parameters` survives from one run to the next
    uint16 colourMax;      // full scale of foreground and background components
};

// other, photoshop, aftereffects, premiere, fireworks; null for an unknown name.
const HostProfile* findHostProfile(const std::string& name);
const HostProfile* hostProfileForKind(int hostKind);
const HostProfile* hostProfiles(int* count);
// The kind the module entry gives an executable: its file name behind the last backslash,
// compared exactly with the names of the profiles.
int hostKindForExecutable(const std::string& path);

}  // namespace standin
