#include "state/Globals.h"

#include <string.h>

#include "state/HandleSuite.h"
#include "state/Parameters.h"
#include "state/Platform.h"

void* moduleInstance;
HostKind hostKind;
int32 preparedMaxSpace;

namespace {
// The globals of every host but Fireworks, and the token the data slot holds for them.
FilterGlobals* blockGlobals;
intptr_t blockToken;
uint32 tokensIssued;

void freeBlockGlobals() {
    freeLockedMemory(blockGlobals);
    blockGlobals = nullptr;
    blockToken = 0;
}
}  // namespace

void leaveModule() { freeBlockGlobals(); }

FilterGlobals* globalsOfSlot(intptr_t data) { return data && data == blockToken ? blockGlobals : nullptr; }

HostKind identifyHost(const char* fileName) {
    if (!fileName) return kHostOther;
    if (strcmp(fileName, "Photoshp.exe") == 0) return kHostPhotoshop;
    if (strcmp(fileName, "AfterFX.exe") == 0) return kHostAfterEffects;
    if (strcmp(fileName, "premiere.exe") == 0) return kHostPremiere;
    if (strcmp(fileName, "Fireworks.exe") == 0) return kHostFireworks;
    return kHostOther;
}

void enterModule(void* instance, bool processAttach, const char* executablePath) {
    if (processAttach) moduleInstance = instance;
    hostKind = kHostOther;
    if (!executablePath) return;
    const char* name = strrchr(executablePath, '\\');
    hostKind = identifyHost(name ? name + 1 : executablePath);
}

void initGlobals(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    record->supportsPadding = 0;
    globals->previewImage = nullptr;
    globals->previewMask = nullptr;
    globals->transparency = nullptr;
    globals->hasTransparency = ((record->planes == 1 || record->planes == 3) && record->inTransparencyMask) ? 1 : 0;
    // A host handle too short for the seven fields counts as no block: it goes back to the
    // host's suite and a block with the defaults takes its place.
    if (parameterBlockTooShort(record)) {
        hostDisposeHandle(record->handleProcs, record->parameters);
        record->parameters = nullptr;
    }
    if (!record->parameters) {
        Handle handle = newPseudoHandle(sizeof(NoiseParameters));
        if (!handle) {
            *globals->result = memFullErr;
            return;
        }
        setDefaultParameters(reinterpret_cast<NoiseParameters*>(*handle));
        record->parameters = handle;
    }
}

namespace {

void attach(FilterGlobals* globals, int16* result, FilterRecord* record) {
    globals->result = result;
    globals->filterRecord = record;
    *result = noErr;
}

// Under Fireworks the globals live in a handle of the host's suite, locked for one call.
FilterGlobals* obtainHandleGlobals(int16* result, FilterRecord* record, intptr_t* data) {
    if (*data) {
        FilterGlobals* globals = static_cast<FilterGlobals*>(
            hostLockHandle(record->handleProcs, reinterpret_cast<Handle>(*data), 1));
        if (!globals) return nullptr;
        attach(globals, result, record);
        return globals;
    }
    Handle handle = hostNewHandle(record->handleProcs, sizeof(FilterGlobals));
    if (!handle) return nullptr;
    FilterGlobals* globals = static_cast<FilterGlobals*>(hostLockHandle(record->handleProcs, handle, 1));
    if (!globals) {
        hostDisposeHandle(record->handleProcs, handle);
        return nullptr;
    }
    memset(globals, 0, sizeof *globals);
    attach(globals, result, record);
    initGlobals(globals);
    *data = reinterpret_cast<intptr_t>(handle);
    return globals;
}

FilterGlobals* obtainBlockGlobals(int16* result, FilterRecord* record, intptr_t* data) {
    if (FilterGlobals* globals = globalsOfSlot(*data)) {
        attach(globals, result, record);
        return globals;
    }
    // Nothing of the module's in the slot: its host has let go of the last block.
    freeBlockGlobals();
    FilterGlobals* globals = static_cast<FilterGlobals*>(allocateLockedMemory(sizeof(FilterGlobals)));
    if (!globals) return nullptr;
    // Odd, so that no pointer (nor a truncated one) equals it, and below 2^31.
    tokensIssued = tokensIssued % 0x3FFFFFFFu + 1;
    blockGlobals = globals;
    blockToken = (intptr_t)(2 * tokensIssued + 1);
    *data = blockToken;
    attach(globals, result, record);
    initGlobals(globals);
    return globals;
}

}  // namespace

FilterGlobals* obtainGlobals(int16* result, FilterRecord* record, intptr_t* data) {
    if (hostKind == kHostFireworks) return obtainHandleGlobals(result, record, data);
    return obtainBlockGlobals(result, record, data);
}

void releaseGlobals(FilterRecord* record, intptr_t* data) {
    if (hostKind == kHostFireworks && *data) hostUnlockHandle(record->handleProcs, reinterpret_cast<Handle>(*data));
}
