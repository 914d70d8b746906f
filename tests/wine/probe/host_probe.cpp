// Runs the real module in a stand-in host whose behaviour follows this executable's file name,
// and prints what the module did that depends on the host it identified.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "standin/Host.h"
#include "standin/HostProfiles.h"
#include "standin/PluginLoader.h"

namespace {

// A name that matches none of the four falls through to the full suite, without an error.
standin::HandleSuiteKind suiteNamed(const char* name) {
    if (!strcmp(name, "none")) return standin::HandleSuiteKind::none;
    if (!strcmp(name, "version2")) return standin::HandleSuiteKind::version2;
    if (!strcmp(name, "sixProcs")) return standin::HandleSuiteKind::sixProcs;
    if (!strcmp(name, "noSetSize")) return standin::HandleSuiteKind::noSetSize;
    return standin::HandleSuiteKind::full;
}

const char* slotKind(intptr_t slot) {
    Handle handle = reinterpret_cast<Handle>(slot);
    if (!handle) return "none";
    if (standin::isHostHandle(handle)) return "hosthandle";
    // The module's token for its block of globals: odd, below 2^31.
    if ((slot & 1) && (uintptr_t)slot < 0x80000000u) return "token";
    uint32_t tag;  // right after the data pointer, whatever its size
    memcpy(&tag, reinterpret_cast<const char*>(handle) + sizeof(void*), sizeof tag);
    if (tag == PI_FOURCC('F', 'O', 'T', 'O')) return "pseudohandle";
    return "block";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: host_probe PLUGIN [full|none|version2|sixProcs|noSetSize]\n");
        return 1;
    }
    standin::LoadedPlugin plugin;
    std::string error;
    if (!standin::loadPlugin(argv[1], &plugin, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    standin::HostConfig config;
    // The file name alone picks the host's behaviour, so a copy of this program under another name
    // acts as another host.
    config.hostKind = standin::hostKindForExecutable(std::string(self, length));
    config.handleSuite = suiteNamed(argc > 2 ? argv[2] : "full");
    config.overrideWholeSize = true;  // left 0: only the module can set it
    {
        // The inner block ends the host before unloadPlugin, since the host was given an entry
        // point inside the module.
        standin::Host host(plugin.entry, standin::blankImage(16, 8, 3, false, 1), config);
        int first = host.run(false);
        // Taken between the two runs, to be compared after the second: `kept` is 1 only if both
        // the parameters handle and the data slot are unchanged.
        Handle parameters = host.record()->parameters;
        intptr_t slot = host.dataSlot();
        int second = host.run(false);
        printf("hostKind=%d\n", config.hostKind);
        printf("slot=%s\n", slotKind(host.dataSlot()));
        printf("wholeSize=%d,%d\n", host.record()->wholeSize.v, host.record()->wholeSize.h);
        // Failed runs show up here and not in the exit status; "0,0" means both returned noErr.
        printf("runs=%d,%d\n", first, second);
        printf("kept=%d\n", host.record()->parameters == parameters && host.dataSlot() == slot ? 1 : 0);
        printf("hostHandles=%d\n", host.liveHandles());
    }
    unloadPlugin(&plugin);
    return 0;
}
