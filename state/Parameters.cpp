#include "state/Parameters.h"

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

NoiseParameters* noiseParameters(const FilterRecord* record) {
    if (!record->parameters) return nullptr;
    return reinterpret_cast<NoiseParameters*>(*record->parameters);
}
