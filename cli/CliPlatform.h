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

// Signals. The first Ctrl-C (SIGINT; on Win32 Ctrl-C or Ctrl-Break) asks the run to stop:
// interruptRequested() turns true, the plug-in's abortProc answers it and the writers stop.
// SIGTERM, SIGHUP (on Win32 the console's closing) or a second Ctrl-C end the program at once,
// after removing the temporary files that are set. While signals are held they wait.
void installSignalHandlers();
bool interruptRequested();
// 128 + the number of the first signal received (130 for Ctrl-C); 0 when there was none.
int interruptStatus();
// Delivers SIGINT, SIGTERM or SIGHUP by its name without "SIG" (tests); on Win32 INT is Ctrl-C
// and HUP the console's closing.
bool simulatedSignalKnown(const std::string& name);
void simulateSignal(const std::string& name);
// Ends the program as the signal received would (natively by its default action, so that a
// calling shell sees it, removing the temporary files first); gives the exit status where it
// can't, and the caller's clean-up then removes them.
int endForSignal();
// The temporary file of `slot` (0 or 1) that a signal removes; "" clears the slot.
void setTemporaryFile(int slot, const std::string& path);
void holdSignals(bool hold);
// After the outputs are committed: signals are ignored from here on (a pending one is dropped),
// since what they would stop is done.
void ignoreSignals();

bool stdoutIsTerminal();
// Standard input and output carry bytes unchanged (Win32 opens them in text mode).
void useBinaryStdio();
// Standard input, output or error that the caller closed is opened on the null device the wrong
// way round, so that no file the program opens takes its number and any use of it fails. False
// when standard output was closed.
bool guardStandardStreams();
// Whether the names stand for the same file: the files themselves when both exist (through links),
// else the same folder and name, since the one would replace the other. "-" is the standard
// stream `stream` (0 input, 1 output), which is a file only when it is a regular one.
bool sameFile(const std::string& a, int aStream, const std::string& b, int bStream);
bool stderrIsTerminal();
// Sets a variable of this process's environment, which a module loaded later reads too.
void setEnvironment(const char* name, const std::string& value);
long processId();
// The processors this process may run on, at least 1.
int processorsAvailable();

// Size of a regular file; false when it can't be read.
bool fileSize(const std::string& path, uint64_t* size);
// Something that is neither a regular file nor a folder stands under the name (through links): a
// device, a FIFO, a socket, which a result renamed over it would replace.
bool specialFile(const std::string& path);
// False with a message when nothing can be moved over `path`: a folder stands under its name.
bool replaceable(const std::string& path, std::string* error);
// Moves `from` over `to`; the file that stood under `to` is kept as `backup` (a name beside it),
// and *kept tells whether there was one. False with a message, and everything as it was.
bool replaceFile(const std::string& from, const std::string& to, const std::string& backup, bool* kept,
                 std::string* error);
// Undoes replaceFile: what stood under `to` comes back, or `to` goes when there was nothing.
void restoreFile(const std::string& to, const std::string& backup, bool kept);

// The parameter block as the plug-in makes it: a PseudoHandle (data pointer, "OTOF") whose data
// block holds `parameters`, in memory of the kind the host releases it from. Null when memory
// runs out.
Handle newParameterBlock(const void* parameters, uint32 size);

}  // namespace cli
