// wispmarble list: the filter as a host lists it in its menu, from the module's PiPL.
#include "cli/Commands.h"
#include "cli/Flags.h"
#include "standin/PeResources.h"
#include "standin/Pipl.h"
#include "standin/PluginLoader.h"

namespace cli {

namespace {

struct ListOptions {
    bool help = false;
    std::string plugin;
};

typedef Flag<ListOptions> ListFlag;

const ListFlag kListFlags[] = {
    {"--plugin", nullptr, "FILE",
     "the filter module to read (default:\nWispMarbleCloud.8bf beside this program; natively\nin a build tree "
     "every module of the tree's\nWindows builds, else the installed one)",
     [](ListOptions& o, const std::string& v, std::string*) {
         o.plugin = v;
         return true;
     }},
    {"--help", "-h", nullptr, "show this help",
     [](ListOptions& o, const std::string&, std::string*) {
         o.help = true;
         return true;
     }},
};

}  // namespace

void printListHelp(FILE* out) {
    fprintf(out,
            "usage: wispmarble list [--plugin FILE]\n\n"
            "Shows where a host lists the filter (its PiPL's \"catg\" submenu and \"name\"\n"
            "item), the module's architecture and image entry point, the entry point a host\n"
            "calls (\"wx86\" in an x86 module, \"8664\" in an x86-64 one, \"wa64\" in an ARM64\n"
            "one) and the image modes it enables the filter for.\n\n");
    printFlags(out, kListFlags);
}

namespace {

int listModule(const std::string& path) {
    std::string error;
    standin::LoadedPlugin plugin;
    if (!standin::loadPlugin(path, &plugin, &error)) return fail(kExitUsage, error);
    standin::FilterFacts facts = plugin.facts;
    standin::unloadPlugin(&plugin);
    if (plugin.pipl.empty())
        return fail(kExitUsage, "cannot read a PiPL from " + path + " (the Win32 build makes the module)");
    printf("Filter > %s > %s\n", facts.category.c_str(), facts.name.c_str());
    printf("  module:       %s\n", path.c_str());
    printf("  architecture: %s\n", standin::machineName(plugin.machine).c_str());
    if (plugin.entryPointRva)
        printf("  DLL entry:    RVA 0x%X\n", (unsigned)plugin.entryPointRva);
    else
        printf("  DLL entry:    none (the module's DLLMain never runs)\n");
    printf("  entry point:  %s (\"%s\")\n", facts.entryPoint.c_str(), standin::fourCCText(facts.codeKey).c_str());
    printf("  image modes:  %s\n", standin::enabledModesText(facts.enabledModes).c_str());
    printf("  documents:    up to %ld x %ld pixels (rows x columns)\n", (long)facts.maxRows, (long)facts.maxColumns);
    printf("  Smart Filter: %s\n", facts.filterLayers ? "yes" : "no");
    printf("  DPI:          %s\n", facts.monitorScalingAware ? "per-monitor aware" : "the host scales the windows");
    return kExitOk;
}

}  // namespace

int runList(const std::vector<std::string>& args) {
    ListOptions o;
    std::string error;
    if (!parseFlags(kListFlags, args, o, &error)) return fail(kExitUsage, error + " (try wispmarble list --help)");
    if (o.help) {
        printListHelp(stdout);
        return kExitOk;
    }
    std::vector<std::string> paths;
#if !defined(_WIN32)
    // In a build tree: every module that the tree's Windows builds made.
    if (o.plugin.empty()) paths = standin::treeModulePaths();
    if (!paths.empty() && standin::defaultPluginPath() != paths.front()) paths.clear();
#endif
    if (paths.empty()) paths.push_back(o.plugin.empty() ? standin::defaultPluginPath() : o.plugin);
    for (size_t k = 0; k < paths.size(); ++k) {
        if (k) printf("\n");
        int status = listModule(paths[k]);
        if (status != kExitOk) return status;
    }
    return kExitOk;
}

}  // namespace cli
