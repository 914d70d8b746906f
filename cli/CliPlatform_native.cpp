#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include "cli/CliPlatform.h"
#include "state/Parameters.h"

namespace cli {

namespace {

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

}  // namespace

bool loadsPluginFile() { return false; }

int fixedHostKind() { return -1; }

void installInterruptHandler() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return interrupted != 0; }

void simulateInterrupt() { raise(SIGINT); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

long processId() { return (long)getpid(); }

void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

bool fileSize(const std::string& path, uint64_t* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = (uint64_t)info.st_size;
    return true;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = "cannot write " + to + ": " + strerror(errno);
    return false;
}

// The linked core makes it exactly as the plug-in does, so the host's release path fits.
Handle newParameterBlock(const void* parameters, uint32 size) {
    Handle handle = newPseudoHandle(size);
    if (handle) memcpy(*handle, parameters, size);
    return handle;
}

}  // namespace cli
