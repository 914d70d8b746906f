// The subcommands of wispmarble and what they share.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace cli {

// Exit statuses.
const int kExitOk = 0;
const int kExitUsage = 1;        // bad flag or value, unreadable or malformed file, too large
const int kExitPlugin = 2;       // the plug-in's result code was not 0
const int kExitCancelled = 130;  // interrupted (Ctrl-C): nothing written

// One line "wispmarble: message" on standard error; gives `status`.
int fail(int status, const std::string& message);

// A subcommand: its arguments after the subcommand's name in, an exit status out.
struct Command {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
    void (*printHelp)(FILE* out);
};

int runRender(const std::vector<std::string>& args);
void printRenderHelp(FILE* out);
int runAbout(const std::vector<std::string>& args);
void printAboutHelp(FILE* out);
int runList(const std::vector<std::string>& args);
void printListHelp(FILE* out);

}  // namespace cli
