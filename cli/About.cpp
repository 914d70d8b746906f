// wispmarble about: the plug-in's About box, as a host shows it from its menu.
#include "cli/CliPlatform.h"
#include "cli/Commands.h"
#include "cli/DialogHost.h"
#include "cli/Flags.h"
#include "standin/Host.h"
#include "standin/PluginLoader.h"

namespace cli {

namespace {

// What parseFlags fills in for runAbout; the initial values stand for flags that were not given,
// and an empty plugin selects the default module path.
struct AboutOptions {
    bool help = false;
    std::string plugin;
};

typedef Flag<AboutOptions> AboutFlag;

// The lambdas capture nothing, so they convert to the plain function pointers of Flag. Neither
// rejects a value: a wrong path shows up only when loadPlugin tries it.
const AboutFlag kAboutFlags[] = {
    {"--plugin", nullptr, "FILE", "the filter module to load (default:\nWispMarbleCloud.8bf beside this program)",
     [](AboutOptions& o, const std::string& v, std::string*) {
         o.plugin = v;
         return true;
     }},
    {"--help", "-h", nullptr, "show this help",
     [](AboutOptions& o, const std::string&, std::string*) {
         o.help = true;
         return true;
     }},
};

}  // namespace

void printAboutHelp(FILE* out) {
    fprintf(out,
            "usage: wispmarble about [--plugin FILE]\n\n"
            "Shows the plug-in's About box over a host window (Win32 build); a click on it\n"
            "closes it. It needs a display: without DISPLAY, build/win32/wine-run.sh refuses\n"
            "to start it, or with WISP_XVFB=1 starts an invisible X server for it.\n\n");
    printFlags(out, kAboutFlags);
}

// Goes from the cheapest check to the dearest: flags, help, kind of build, window, module. Help is
// answered before the build and display checks, so it works natively and without a display.
int runAbout(const std::vector<std::string>& args) {
    AboutOptions o;
    std::string error;
    if (!parseFlags(kAboutFlags, args, o, &error)) return fail(kExitUsage, error + " (try wispmarble about --help)");
    if (o.help) {
        printAboutHelp(stdout);
        return kExitOk;
    }
    if (!loadsPluginFile())
        return fail(kExitUsage,
                    "this build links the plug-in without its windows; the Win32 build shows the About box");
    // Declared before the Host below and so destroyed after it: config carries this window's
    // handle, which must stay valid while the About box is up.
    DialogHost windows;
    if (!windows.available())
        return fail(kExitUsage,
                    "cannot open a window for the About box; under Wine it needs a display (DISPLAY, or xvfb-run -a)");
    standin::LoadedPlugin plugin;
    if (!standin::loadPlugin(o.plugin.empty() ? standin::defaultPluginPath() : o.plugin, &plugin, &error))
        return fail(kExitUsage, error);
    standin::HostConfig config;
    windows.configure(&config);
    int16 result;
    {
        // The inner block ends the Host before unloadPlugin, because it was built on an entry
        // point inside the module. The About call works on no picture, so a blank image of 1 x 1
        // pixel is enough.
        standin::Host host(plugin.entry, standin::blankImage(1, 1, 3, false, 1), config);
        result = host.about();
    }
    standin::unloadPlugin(&plugin);
    return result == noErr ? kExitOk : fail(kExitPlugin, "the plug-in reported result " + std::to_string(result));
}

}  // namespace cli
