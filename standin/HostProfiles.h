// What the stand-in host can imitate of the hosts that load filters, as data: one row per host,
// each way in which it differs from Photoshop a field of its own.
#pragma once

#include <string>

#include "hostapi/HostApi.h"

namespace standin {

// How a host keeps a value of the plug-in's (the data slot, `parameters`) from one run to the
// next.
enum class Keeping : uint8 {
    kept,       // as it was
    low32Bits,  // in a 32-bit variable: the top half of a 64-bit value is lost, at every call
    byteCopy,   // the bytes behind it copied to a new block of the host's, the old one released
    dropped,    // not at all: the next run starts with none
};

// How a host offers a suite.
enum class SuiteOffer : uint8 {
    full,            // as Photoshop does
    absent,          // the pointer is null
    versionZero,     // every procedure, but version and count fields 0
    nullProcedures,  // the structure, its procedure pointers null
};

// What a host writes into the column stride fields of the buffers it delivers.
enum class ColumnBytes : uint8 {
    exact,         // the bytes from one pixel to the next
    zero,          // 0
    withoutAlpha,  // the output's stride leaves out the transparency plane
};

// How a host states `maxSpace`.
enum class MaxSpace : uint8 {
    bytes,      // the memory it can give, in bytes
    kilobytes,  // the same in KB
    fixed,      // a fixed number of bytes, whatever it has (`maxSpaceBytes`)
};

// Whether a host offers its 32-bit coordinates (bigDocumentData).
enum class BigDocuments : uint8 {
    offered,       // always, as Photoshop does since CS
    beyond16Bits,  // for documents larger than 32767 pixels a side only
    absent,        // never: bigDocumentData null
};

// Image modes a host offers a filter, one bit each.
const unsigned kOffersGray8 = 1, kOffersRGB8 = 2, kOffersGray16 = 4, kOffersRGB48 = 8;
const unsigned kOffersAllModes = kOffersGray8 | kOffersRGB8 | kOffersGray16 | kOffersRGB48;

// Every field's default is what Photoshop does.
struct HostProfile {
    const char* name = "";            // as the command line spells it
    const char* title = "";           // the product, for people
    const char* executableName = "";  // the file name the module entry identifies
    int hostKind = 0;                 // what the module entry makes of that name
    OSType hostSig = 0;
    unsigned modes = kOffersAllModes;  // kOffers... bits
    // From one run to the next.
    Keeping dataSlot = Keeping::kept;
    Keeping parameters = Keeping::kept;
    bool parametersEveryRun = false;  // the parameters selector even when the filter is repeated
    bool callsFinish = true;          // false: no finish selector
    bool unloadsAfterRun = false;     // the module unloaded after each run, loaded again for the next
    bool ignoresErrors = false;       // goes on through the selectors whatever the plug-in reports
    // The record.
    uint16 colourMax = 65535;                      // full scale of foreground and background components
    bool imageModeAtParameters = true;             // false: imageMode 0 during the parameters selector
    bool outPlaneFields = true;                    // false: outLayerPlanes, outTransparencyMask, outNonLayerPlanes 0
    ColumnBytes columnBytes = ColumnBytes::exact;  // inColumnBytes and outColumnBytes
    bool negativeTileSizes = false;                // tile sizes that read negative as int16
    MaxSpace maxSpace = MaxSpace::bytes;
    int32 maxSpaceBytes = 0;                        // MaxSpace::fixed: the figure
    SuiteOffer handleSuite = SuiteOffer::full;      // handleProcs
    SuiteOffer descriptorSuite = SuiteOffer::full;  // descriptorParameters, when the run records or plays
    bool ownerWindow = true;                        // false: platformData's hwnd 0
    bool setsFilterCase = true;                     // false: filterCase 0
    bool reportsMask = true;                        // false: haveMask 0 even with a selection
    bool refusesEmptyHandles = false;               // the handle suite gives none for size 0
    bool displayIgnoresOffset = false;              // displayPixels draws from the pixel map's corner, not srcRect's
    BigDocuments bigDocuments = BigDocuments::offered;
    const char* differences = "";  // what the row imitates, for people
};

// The original host kinds (other, photoshop, aftereffects, premiere, fireworks) and the hosts of other
// makers; null for an unknown name.
const HostProfile* findHostProfile(const std::string& name);
// The first profile of a host kind (the original kinds come first); the "other" profile for a kind
// no profile has.
const HostProfile* hostProfileForKind(int hostKind);
const HostProfile* hostProfiles(int* count);
// The names of every profile, separated by ", ".
std::string hostProfileNames();
// The kind the module entry gives an executable: its file name behind the last backslash,
// compared exactly with the names of the profiles.
int hostKindForExecutable(const std::string& path);
// Whether a host offers the filter images of that mode (colour planes 1 or 3, 1 or 2 bytes).
bool profileOffersMode(const HostProfile& profile, int colourPlanes, int bytesPerSample);

}  // namespace standin
