#include <sys/stat.h>
#include <unistd.h>

#include "plugin/PluginMain.h"
#include "standin/PeResources.h"
#include "standin/PluginLoader.h"

namespace standin {

bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error) {
    *plugin = LoadedPlugin();
    plugin->entry = PluginMain;
    plugin->path = path;
    plugin->entryName = "PluginMain";
    // The core is linked; its resources come from the Win32 build's module when there is one.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return true;
    std::vector<PeResource> resources;
    std::string reason;
    Pipl pipl;
    PeHeader header;
    if (!readPeResourcesFromFile(path, &resources, &reason, &header)) {
        *error = "not a filter module: " + reason;
        return false;
    }
    const PeResource* resource = findResource(resources, ResourceName::fromText("PIPL"), ResourceName::fromId(16000));
    if (!resource) {
        *error = path + " has no PiPL resource 16000: not a filter plug-in";
        return false;
    }
    plugin->pipl = resource->data;
    plugin->machine = header.machine;
    plugin->entryPointRva = header.entryPointRva;
    uint32_t codeKey = codeKeyOfMachine(header.machine);
    if (!parsePipl(plugin->pipl, &pipl, &reason) || !readFilterFacts(pipl, &plugin->facts, &reason, codeKey)) {
        *error = path + " is not a filter plug-in: " + reason;
        return false;
    }
    if (plugin->facts.entryPoint != plugin->entryName) {
        *error = path + " names the entry point " + plugin->facts.entryPoint + ", the linked core has " +
                 plugin->entryName;
        return false;
    }
    return true;
}

// Nothing was mapped, so there is nothing to free.
void unloadPlugin(LoadedPlugin* plugin) { plugin->entry = nullptr; }

namespace {

// The running program's folder, with a trailing slash; "" when it can't be told.
std::string programDirectory() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    std::string directory(self, (size_t)length);
    return directory.substr(0, directory.find_last_of('/') + 1);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::vector<std::string> treeModulePaths() {
    std::vector<std::string> paths;
    std::string directory = programDirectory();
    if (directory.empty() || !exists(directory + "CMakeCache.txt")) return paths;
    for (const char* build : {"win32", "win64", "arm64"}) {
        std::string module = directory + "../" + build + "/WispMarbleCloud.8bf";
        if (exists(module)) paths.push_back(module);
    }
    return paths;
}

// Beside the program; in a build tree the Windows builds' of the same tree; else where `cmake
// --install` puts it: PREFIX/share/wispmarble beside PREFIX/bin. They follow the program
// wherever the tree or the installation was moved.
std::string defaultPluginPath() {
    std::string directory = programDirectory();
    if (directory.empty()) return "WispMarbleCloud.8bf";
    std::string beside = directory + "WispMarbleCloud.8bf";
    if (exists(beside)) return beside;
    std::vector<std::string> tree = treeModulePaths();
    if (!tree.empty()) return tree.front();
    return directory + "../share/wispmarble/WispMarbleCloud.8bf";
}

}  // namespace standin
