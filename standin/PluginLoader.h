// Loading a filter module as a host does: find its PiPL, check that it is a filter and take
// the entry point that the PiPL names. The native build links the plug-in core instead.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "hostapi/HostApi.h"
#include "standin/PeResources.h"
#include "standin/Pipl.h"

namespace standin {

struct LoadedPlugin {
    PluginEntryProc entry = nullptr;
    void* module = nullptr;  // HMODULE on Win32
    std::string path;
    std::string entryName;      // from the PiPL's code property of the module's architecture
    std::vector<uint8_t> pipl;  // the raw PiPL resource (empty natively unless read from a file)
    // What the PiPL tells a host: menu name ("name") in the submenu ("catg"), entry point
    // ("wx86" on x86, "8664" on x86-64, "wa64" on ARM64) and the image modes it enables the filter for. All
    // empty without a PiPL.
    FilterFacts facts;
    uint16_t machine = 0;        // the module file's PE machine; 0 without a file
    uint32_t entryPointRva = 0;  // its image entry point (DLLMain)
};

// The PiPL code key that a host of a PE machine reads ("wx86" for any machine but x86-64 and ARM64).
inline uint32_t codeKeyOfMachine(uint16_t machine) {
    if (machine == kMachineX64) return kCodeKeyX64;
    if (machine == kMachineArm64) return kCodeKeyArm64;
    return kCodeKeyX86;
}

// The PE machine of the programs of this build.
const uint16_t kHostMachine = kHostCodeKey == kCodeKeyArm64 ? kMachineArm64
                              : kHostCodeKey == kCodeKeyX64 ? kMachineX64
                                                            : kMachineX86;

// Win32: refuses a module of the other architecture, then LoadLibrary, the "PIPL" resource
// 16000 of kind "8BFM", GetProcAddress of the name its code property for this architecture
// gives ("wx86" in an x86 host, "8664" in an x86-64 one, "wa64" in an ARM64 one). Native: the linked plug-in core, with
// the PiPL read from the module file at `path` when that file exists (so that the native host
// enables the same modes), through the code property of the file's own architecture. False
// with a message in `error` when it fails.
bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error);
void unloadPlugin(LoadedPlugin* plugin);

// WispMarbleCloud.8bf beside the running executable; natively, when there is none, the one
// installed with the program.
std::string defaultPluginPath();

#if defined(_WIN32)
// The running executable's folder, with a trailing backslash.
std::string executableDirectory();
#else
// When the program runs in its build tree (CMakeCache.txt beside it): the Windows builds'
// modules of that tree that exist, the win32, win64 and arm64 ones in this order.
std::vector<std::string> treeModulePaths();
#endif

// Walks a PiPL's properties: the data of the first property with vendor "8BIM" and `key`.
bool findPiplProperty(const std::vector<uint8_t>& pipl, uint32_t key, std::vector<uint8_t>* data);

}  // namespace standin
