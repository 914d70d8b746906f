// The plug-in as the fuzz targets reach it: natively the linked core, on Win32 the real module
// beside the program, loaded once as a host loads it. There the module entry has fixed the host
// kind from the program's file name, so a run can only be of that kind.
#pragma once

#include <string>

#include "hostapi/HostApi.h"
#include "standin/HostProfiles.h"
#include "standin/PluginLoader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "plugin/PluginMain.h"
#endif

namespace fuzz {

inline PluginEntryProc pluginEntry() {
#if defined(_WIN32)
    static PluginEntryProc entry = [] {
        static standin::LoadedPlugin plugin;
        std::string error;
        if (!standin::loadPlugin(standin::defaultPluginPath(), &plugin, &error)) {
            fprintf(stderr, "cannot load the module: %s\n", error.c_str());
            abort();
        }
        return plugin.entry;
    }();
    return entry;
#else
    return PluginMain;
#endif
}

// The host kind a run may have: the wanted one natively, this program's own on Win32.
inline int runHostKind(int wanted) {
#if defined(_WIN32)
    (void)wanted;
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return standin::hostKindForExecutable(std::string(path, length < sizeof path ? length : 0));
#else
    return wanted;
#endif
}

}  // namespace fuzz
