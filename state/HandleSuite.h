// The only code that calls the host's handle suite; falls back on PseudoHandles when the
// suite can't be used. `procs` is always the current record's handleProcs.
#pragma once

#include "hostapi/HostApi.h"

// Version exactly 1, at least 7 procedures, and new, dispose, getSize and setSize present.
bool handleSuiteUsable(const HandleProcs* procs);

Handle hostNewHandle(const HandleProcs* procs, int32 size);
void hostDisposeHandle(const HandleProcs* procs, Handle handle);
void* hostLockHandle(const HandleProcs* procs, Handle handle, Boolean moveHigh);
void hostUnlockHandle(const HandleProcs* procs, Handle handle);
