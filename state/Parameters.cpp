#include "state/Parameters.h"

#include "state/HandleSuite.h"
#include "state/Platform.h"

Handle newPseudoHandle(uint32 size) {
    PseudoHandle* master = static_cast<PseudoHandle*>(allocateLockedMemory(sizeof(PseudoHandle)));
    if (!master) return nullptr;
    master->data = allocateLockedMemory(size);
    if (!master->data) {
        freeLockedMemory(master);
        return nullptr;
    }
    master->tag = kPseudoHandleTag;
    return reinterpret_cast<Handle>(master);
}

void disposePseudoHandle(Handle handle) {
    if (!handle) return;
    PseudoHandle* master = reinterpret_cast<PseudoHandle*>(handle);
    if (master->data) freeLockedMemory(master->data);
    freeLockedMemory(master);
}

void setDefaultParameters(NoiseParameters* parameters) {
    parameters->scale = 2.5f;
    parameters->lacunarity = 2.5f;
    parameters->gain = 0.5f;
    parameters->octaves = 5;
    parameters->x = 0;
    parameters->y = 0;
    parameters->z = 0;
}

bool isPseudoHandle(Handle handle) {
    return handle && reinterpret_cast<const PseudoHandle*>(handle)->tag == kPseudoHandleTag;
}

bool parameterBlockTooShort(const FilterRecord* record) {
    Handle handle = record->parameters;
    // The host's suite knows the size of its own handles only; ours carry a full block.
    if (!handle || isPseudoHandle(handle) || !handleSuiteUsable(record->handleProcs)) return false;
    int32 size = record->handleProcs->getSizeProc(handle);
    return size < (int32)sizeof(NoiseParameters);
}

NoiseParameters* noiseParameters(const FilterRecord* record) {
    if (!record->parameters || parameterBlockTooShort(record)) return nullptr;
    return reinterpret_cast<NoiseParameters*>(*record->parameters);
}
