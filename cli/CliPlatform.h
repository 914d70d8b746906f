// What the command-line host needs of the operating system: POSIX natively, Win32 in the
// Windows build.
#pragma once

#include <stdint.h>

#include <string>

#include "hostapi/HostApi.h"

namespace cli {

// True when the build loads the plug-in from a file (--plugin); the native build links it.
bool loadsPluginFile();

// The host kind that this program may imitate, or -1 for any. Natively the module entry is
// simulated for the chosen host; on Win32 the module entry has already identified the host from
// this executable's file name, so a copy named "Fireworks.exe" is Fireworks and nothing else.
int fixedHostKind();

// Ctrl-C: after installInterruptHandler, interruptRequested() turns true at the user's interrupt.
void installInterruptHandler();
bool interruptRequested();
// Delivers an interrupt through the same path as the user's (tests).
void simulateInterrupt();

bool stderrIsTerminal();
// Sets a variable of this process's environment, which a module loaded later reads too.
void setEnvironment(const char* name, const std::string& value);
long processId();

// Size of a regular file; false when it can't be read.
bool fileSize(const std::string& path, uint64_t* size);
// Moves `from` over `to`, replacing it; false with a message.
bool replaceFile(const std::string& from, const std::string& to, std::string* error);

// The parameter block as the plug-in makes it: a PseudoHandle (data pointer, "OTOF") whose data
// block holds `parameters`, in memory of the kind the host releases it from. Null when memory
// runs out.
Handle newParameterBlock(const void* parameters, uint32 size);

}  // namespace cli
