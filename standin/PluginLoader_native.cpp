#include "host/PluginMain.h"
#include "standin/PluginLoader.h"

namespace standin {

bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string*) {
    plugin->entry = PluginMain;
    plugin->path = path;
    plugin->entryName = "PluginMain";
    return true;
}

void unloadPlugin(LoadedPlugin* plugin) { plugin->entry = nullptr; }

std::string defaultPluginPath() { return WISP_SOURCE_DIR "/build/win32/WispMarbleCloud.8bf"; }

}  // namespace standin
