#include "standin/HostProfiles.h"

namespace standin {

namespace {
const HostProfile profiles[] = {
    {"other", "wispmarble.exe", 0, PI_FOURCC('W', 'S', 'P', 'H'), true, true, 65535},
    {"photoshop", "Photoshp.exe", 3, PI_FOURCC('8', 'B', 'I', 'M'), true, true, 65535},
    {"aftereffects", "AfterFX.exe", 11, PI_FOURCC('F', 'X', 'T', 'C'), true, true, 65535},
    {"premiere", "premiere.exe", 8, PI_FOURCC('P', 'r', 'M', 'r'), true, true, 65535},
    {"fireworks", "Fireworks.exe", 1, PI_FOURCC('M', 'K', 'B', 'L'), true, true, 255},
};
}

const HostProfile* hostProfiles(int* count) {
    *count = (int)(sizeof profiles / sizeof profiles[0]);
    return profiles;
}

const HostProfile* findHostProfile(const std::string& name) {
    for (const HostProfile& p : profiles)
        if (name == p.name) return &p;
    return nullptr;
}

int hostKindForExecutable(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const HostProfile& p : profiles)
        if (p.hostKind != 0 && name == p.executableName) return p.hostKind;
    return 0;
}

const HostProfile* hostProfileForKind(int hostKind) {
    for (const HostProfile& p : profiles)
        if (p.hostKind == hostKind) return &p;
    return &profiles[0];
}

}  // namespace standin
