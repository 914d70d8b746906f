// wispmarble: runs the filter from the command line, as a host that repeats it without the dialog.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "resources/ResourceIds.h"

namespace cli {

namespace {

const Command kCommands[] = {
    {"render", "filter a blank canvas or an image file and write the result", runRender, printRenderHelp},
    {"about", "show the plug-in's About box (Win32 build)", runAbout, printAboutHelp},
    {"list", "show where a host lists the filter and for which image modes", runList, printListHelp},
};

// The usage lines and the commands, without their flags.
void printUsage(FILE* out) {
    fprintf(out,
            "usage: wispmarble COMMAND [FLAGS]\n"
            "       wispmarble COMMAND --help\n"
            "       wispmarble --version\n\n"
            "Runs the WispMarbleCloud filter in a stand-in host.\n\n"
            "Commands:\n");
    for (const Command& c : kCommands) fprintf(out, "  %-10s %s\n", c.name, c.summary);
}

void printHelp(FILE* out) {
    printUsage(out);
    fprintf(out,
            "\nExit status: 0 done, 1 usage or input error, 2 the plug-in reported an error,\n"
            "128 + N stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP); nothing is\n"
            "written unless the status is 0.\n");
    for (const Command& c : kCommands) {
        fputc('\n', out);
        c.printHelp(out);
    }
}

// Which build this program is: the native one links the plug-in's core, a Windows one loads the
// module of its own architecture.
#if defined(__aarch64__) && defined(_WIN64)
const char kBuildKind[] = "ARM64 Windows host";
#elif defined(_WIN64)
const char kBuildKind[] = "64-bit Windows host";
#elif defined(_WIN32)
const char kBuildKind[] = "32-bit Windows host";
#else
const char kBuildKind[] = "native, plug-in core linked";
#endif

}  // namespace

int fail(int status, const std::string& message) {
    fprintf(stderr, "wispmarble: %s\n", message.c_str());
    return status;
}

}  // namespace cli

int main(int argc, char** argv) {
    using namespace cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printUsage(stderr);
        fprintf(stderr, "\nwispmarble --help shows every command's flags.\n");
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp(stdout);
        return kExitOk;
    }
    if (args[0] == "--version") {
        printf("wispmarble %s (%s)\n", PLUGIN_VERSION_TEXT, kBuildKind);
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (args[0] != c.name) continue;
        try {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const std::bad_alloc&) {
            return fail(kExitUsage, "out of memory");
        }
    }
    return fail(kExitUsage, "unknown command '" + args[0] + "' (try wispmarble --help)");
}
