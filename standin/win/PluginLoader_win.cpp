#include <string.h>
#include <windows.h>

#include "standin/PeResources.h"
#include "standin/PluginLoader.h"

namespace standin {

namespace {

std::string lastErrorText() {
    char text[256] = {};
    DWORD code = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

}  // namespace

bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error) {
    *plugin = LoadedPlugin();
    // A host loads only modules of its own architecture; the other kind is refused before
    // LoadLibrary, with the host it needs.
    PeHeader header;
    uint64_t size;
    std::string reason;
    // A folder, a device or a pipe is refused with what it is; a missing file is LoadLibrary's.
    if (!regularFileSize(path, &size, &reason) && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        *error = "not a filter module: " + reason;
        return false;
    }
    if (readPeHeaderFromFile(path, &header, nullptr)) {
        plugin->machine = header.machine;
        plugin->entryPointRva = header.entryPointRva;
        if (header.machine != kHostMachine) {
            const uint16_t m = header.machine;
            if (m == kMachineX64 || m == kMachineX86 || m == kMachineArm64)
                *error = path + " is an " + machineName(m) + " module: it needs an " + machineName(m) +
                         " host; this host is " + machineName(kHostMachine);
            else
                *error = path + " is built for " + machineName(header.machine) + ", not for this " +
                         machineName(kHostMachine) + " host";
            return false;
        }
    }
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        *error = "cannot load " + path + ": " + lastErrorText();
        return false;
    }
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(16000), "PIPL");
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes) {
        FreeLibrary(module);
        *error = path + " has no PiPL resource 16000: not a filter plug-in";
        return false;
    }
    plugin->pipl.assign(bytes, bytes + SizeofResource(module, resource));

    Pipl pipl;
    if (!parsePipl(plugin->pipl, &pipl, &reason) || !readFilterFacts(pipl, &plugin->facts, &reason, kHostCodeKey)) {
        FreeLibrary(module);
        *error = path + " is not a filter plug-in: " + reason;
        return false;
    }
    plugin->entryName = plugin->facts.entryPoint;
    FARPROC proc = GetProcAddress(module, plugin->entryName.c_str());
    if (!proc) {
        FreeLibrary(module);
        *error = path + " does not export its entry point " + plugin->entryName;
        return false;
    }
    plugin->module = module;
    plugin->entry = reinterpret_cast<PluginEntryProc>(reinterpret_cast<void*>(proc));
    plugin->path = path;
    return true;
}

void unloadPlugin(LoadedPlugin* plugin) {
    if (plugin->module) FreeLibrary(static_cast<HMODULE>(plugin->module));
    plugin->module = nullptr;
    plugin->entry = nullptr;
}

std::string executableDirectory() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, length < sizeof path ? length : 0);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

std::string defaultPluginPath() { return executableDirectory() + "WispMarbleCloud.8bf"; }

}  // namespace standin
