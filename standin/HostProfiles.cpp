#include "standin/HostProfiles.h"

#include <vector>

namespace standin {

namespace {

// A host with Photoshop's interface in every respect.
HostProfile like(const char* name, const char* title, const char* executableName, int hostKind, OSType hostSig,
                 const char* differences) {
    HostProfile p;
    p.name = name;
    p.title = title;
    p.executableName = executableName;
    p.hostKind = hostKind;
    p.hostSig = hostSig;
    p.differences = differences;
    // Of the hosts' 32-bit coordinates only Photoshop's and After Effects' are known.
    p.bigDocuments = BigDocuments::absent;
    return p;
}

// Each row: what the host's public sources show it does where it differs from Photoshop.
std::vector<HostProfile> makeProfiles() {
    std::vector<HostProfile> rows;
    // The original host kinds: the module entry tells them apart by their executables' names.
    HostProfile p = like("other", "a host of its own", "wispmarble.exe", 0, PI_FOURCC('W', 'S', 'P', 'H'),
                         "32-bit coordinates only for documents beyond 16 bits");
    p.bigDocuments = BigDocuments::beyond16Bits;
    rows.push_back(p);
    p = like("photoshop", "Photoshop", "Photoshp.exe", 3, PI_FOURCC('8', 'B', 'I', 'M'), "the reference");
    p.bigDocuments = BigDocuments::offered;
    rows.push_back(p);
    p = like("aftereffects", "After Effects", "AfterFX.exe", 11, PI_FOURCC('F', 'X', 'T', 'C'),
             "proxies at 1/2 and 1/4 of the document's size");
    p.bigDocuments = BigDocuments::offered;
    rows.push_back(p);
    rows.push_back(like("premiere", "Premiere", "premiere.exe", 8, PI_FOURCC('P', 'r', 'M', 'r'), "wholeSize unset"));
    p = like("fireworks", "Fireworks", "Fireworks.exe", 1, PI_FOURCC('M', 'K', 'B', 'L'),
             "colours in 0..255; the plug-in's globals in a handle of the host's");
    p.colourMax = 255;
    rows.push_back(p);

    // Hosts of other makers, all of kind 0 to the module.
    p = like("affinity", "Affinity Photo", "Photo.exe", 0, PI_FOURCC('A', 'f', 'f', 'P'),
             "handle suite with version and count 0; error codes ignored");
    p.handleSuite = SuiteOffer::versionZero;
    p.ignoresErrors = true;
    rows.push_back(p);

    p = like("psfilterpdn", "Paint.NET (PSFilterPdn)", "PaintDotNet.exe", 0, PI_FOURCC('N', 'D', 'P', '.'),
             "RGB 8-bit only; data slot and parameters back as byte copies at new addresses; maxSpace fixed at 1 GB");
    p.modes = kOffersRGB8;
    p.dataSlot = Keeping::byteCopy;
    p.parameters = Keeping::byteCopy;
    p.maxSpace = MaxSpace::fixed;
    p.maxSpaceBytes = 1 << 30;
    rows.push_back(p);

    p = like("pspi", "GIMP (PSPI)", "pspi.exe", 0, PI_FOURCC('P', 'M', 'I', 'G'),
             "data slot a 32-bit int; no finish, the module unloaded after each run; no owner window; no "
             "descriptor suite; filterCase 0, haveMask 0, column bytes 0; maxSpace fixed at 100 MB; handles of "
             "size 0 refused");
    p.dataSlot = Keeping::low32Bits;
    p.callsFinish = false;
    p.unloadsAfterRun = true;
    p.ownerWindow = false;
    p.descriptorSuite = SuiteOffer::absent;
    p.setsFilterCase = false;
    p.reportsMask = false;
    p.columnBytes = ColumnBytes::zero;
    p.maxSpace = MaxSpace::fixed;
    p.maxSpaceBytes = 100 << 20;
    p.refusesEmptyHandles = true;
    rows.push_back(p);

    p = like("pspihost", "PhotoDemon (pspiHost)", "PhotoDemon.exe", 0, 0,
             "colours in 0..255; parameters selector on every run; no data slot kept; descriptor suite with null "
             "procedures; displayPixels ignores the source rectangle's offset");
    p.colourMax = 255;
    p.parametersEveryRun = true;
    p.dataSlot = Keeping::dropped;
    p.descriptorSuite = SuiteOffer::nullProcedures;
    p.displayIgnoresOffset = true;
    rows.push_back(p);

    p = like("paintshoppro", "PaintShop Pro", "Corel PaintShop Pro.exe", 0, PI_FOURCC('P', 'S', 'P', '9'),
             "outColumnBytes without the transparency plane; tile sizes that read negative");
    p.columnBytes = ColumnBytes::withoutAlpha;
    p.negativeTileSizes = true;
    rows.push_back(p);

    p = like("irfanview", "IrfanView", "i_view64.exe", 0, PI_FOURCC('U', 'P', '2', '0'),
             "maxSpace in KB; output plane fields 0; neither parameters nor data slot kept; error codes ignored");
    p.maxSpace = MaxSpace::kilobytes;
    p.outPlaneFields = false;
    p.parameters = Keeping::dropped;
    p.dataSlot = Keeping::dropped;
    p.ignoresErrors = true;
    rows.push_back(p);

    p = like("xnview", "XnView", "xnview.exe", 0, 0, "error codes ignored");
    p.ignoresErrors = true;
    rows.push_back(p);

    p = like("serif", "Serif PhotoPlus X8", "PhotoPlus.exe", 0, PI_FOURCC('8', 'B', 'I', 'M'),
             "imageMode 0 during the parameters selector; parameters null on every run");
    p.imageModeAtParameters = false;
    p.parameters = Keeping::dropped;
    rows.push_back(p);

    p = like("photofiltre", "PhotoFiltre", "PhotoFiltre.exe", 0, 0, "no handle suite");
    p.handleSuite = SuiteOffer::absent;
    rows.push_back(p);

    p = like("elements", "Photoshop Elements", "PhotoshopElementsEditor.exe", 0, PI_FOURCC('8', 'B', 'I', 'M'),
             "Photoshop's interface under another executable");
    p.bigDocuments = BigDocuments::offered;
    rows.push_back(p);
    return rows;
}

const std::vector<HostProfile>& table() {
    static const std::vector<HostProfile> rows = makeProfiles();
    return rows;
}

}  // namespace

const HostProfile* hostProfiles(int* count) {
    *count = (int)table().size();
    return table().data();
}

const HostProfile* findHostProfile(const std::string& name) {
    for (const HostProfile& p : table())
        if (name == p.name) return &p;
    return nullptr;
}

std::string hostProfileNames() {
    std::string names;
    for (const HostProfile& p : table()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

int hostKindForExecutable(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const HostProfile& p : table())
        if (p.hostKind != 0 && name == p.executableName) return p.hostKind;
    return 0;
}

const HostProfile* hostProfileForKind(int hostKind) {
    for (const HostProfile& p : table())
        if (p.hostKind == hostKind) return &p;
    return &table()[0];
}

bool profileOffersMode(const HostProfile& profile, int colourPlanes, int bytesPerSample) {
    unsigned bit = colourPlanes == 1 ? (bytesPerSample == 2 ? kOffersGray16 : kOffersGray8)
                                     : (bytesPerSample == 2 ? kOffersRGB48 : kOffersRGB8);
    return (profile.modes & bit) != 0;
}

}  // namespace standin
