#include "state/HandleSuite.h"

#include "state/Parameters.h"

bool handleSuiteUsable(const HandleProcs* procs) {
    return procs && procs->handleProcsVersion == 1 && (uint16)procs->numHandleProcs >= 7 && procs->newProc &&
           procs->disposeProc && procs->getSizeProc && procs->setSizeProc;
}

Handle hostNewHandle(const HandleProcs* procs, int32 size) {
    if (handleSuiteUsable(procs)) return procs->newProc(size);
    return newPseudoHandle((uint32)size);
}

void hostDisposeHandle(const HandleProcs* procs, Handle handle) {
    if (handleSuiteUsable(procs))
        procs->disposeProc(handle);
    else
        disposePseudoHandle(handle);
}

// Lock and unlock are not part of the usability test, so a usable suite may still lack them:
// a host handle that can't be locked gives none, and one that can't be unlocked stays locked.
void* hostLockHandle(const HandleProcs* procs, Handle handle, Boolean moveHigh) {
    if (handleSuiteUsable(procs)) return procs->lockProc ? procs->lockProc(handle, moveHigh) : nullptr;
    return handle ? *handle : nullptr;
}

void hostUnlockHandle(const HandleProcs* procs, Handle handle) {
    if (handleSuiteUsable(procs) && procs->unlockProc) procs->unlockProc(handle);
}
