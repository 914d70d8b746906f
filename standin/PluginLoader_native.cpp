#include <sys/stat.h>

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
    if (!readPeResourcesFromFile(path, &resources, &reason)) {
        *error = "not a filter module: " + reason;
        return false;
    }
    const PeResource* resource = findResource(resources, ResourceName::fromText("PIPL"), ResourceName::fromId(16000));
    if (!resource) {
        *error = path + " has no PiPL resource 16000: not a filter plug-in";
        return false;
    }
    plugin->pipl = resource->data;
    if (!parsePipl(plugin->pipl, &pipl, &reason) || !readFilterFacts(pipl, &plugin->facts, &reason)) {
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

void unloadPlugin(LoadedPlugin* plugin) { plugin->entry = nullptr; }

std::string defaultPluginPath() { return WISP_SOURCE_DIR "/build/win32/WispMarbleCloud.8bf"; }

}  // namespace standin
