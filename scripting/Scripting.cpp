#include "scripting/Scripting.h"

#include "state/HandleSuite.h"
#include "state/Parameters.h"

namespace {

const DescriptorKeyID kScriptingKeys[kScriptingKeyCount] = {keyScale,   keyLacunarity, keyGain,   keyOctaves,
                                                            keyXOffset, keyYOffset,    keyZOffset};

float* floatField(NoiseParameters* parameters, DescriptorKeyID key) {
    switch (key) {
        case keyScale: return &parameters->scale;
        case keyLacunarity: return &parameters->lacunarity;
        case keyGain: return &parameters->gain;
        default: return nullptr;
    }
}

int16* integerField(NoiseParameters* parameters, DescriptorKeyID key) {
    switch (key) {
        case keyOctaves: return &parameters->octaves;
        case keyXOffset: return &parameters->x;
        case keyYOffset: return &parameters->y;
        case keyZOffset: return &parameters->z;
        default: return nullptr;
    }
}

// Reads the value of the key just delivered. A get that fails leaves the field as it was.
void readKey(const ReadDescriptorProcs* procs, PIReadDescriptor token, DescriptorKeyID key,
             NoiseParameters* parameters) {
    if (float* field = floatField(parameters, key)) {
        real64 value = 0;
        if (procs->getFloatProc(token, &value) == noErr) *field = (float)value;
    } else if (int16* field = integerField(parameters, key)) {
        int32 value = 0;
        // The low 16 bits, without range check: 70000 becomes 4464.
        if (procs->getIntegerProc(token, &value) == noErr) *field = (int16)(uint16)((uint32)value & 0xFFFF);
    }
}

// The plug-in can release a host's descriptor only through the host's own handle suite; the
// PseudoHandle fallback would free memory that the host allocated, so without a usable suite
// the handle stays the host's.
void releaseDescriptor(PIDescriptorParameters* parameters, HandleProcs* handleProcs) {
    if (parameters->descriptor && handleSuiteUsable(handleProcs))
        hostDisposeHandle(handleProcs, parameters->descriptor);
    parameters->descriptor = nullptr;
}

}  // namespace

bool descriptorSuiteAvailable(const PIDescriptorParameters* parameters) {
    if (!parameters || parameters->descriptorParametersVersion != kCurrentDescriptorParametersVersion) return false;
    const ReadDescriptorProcs* read = parameters->readDescriptorProcs;
    const WriteDescriptorProcs* write = parameters->writeDescriptorProcs;
    if (!read || !write) return false;
    if (read->readDescriptorProcsVersion != kCurrentReadDescriptorProcsVersion ||
        read->numReadDescriptorProcs < kCurrentReadDescriptorProcsCount)
        return false;
    if (write->writeDescriptorProcsVersion != kCurrentWriteDescriptorProcsVersion ||
        write->numWriteDescriptorProcs < kCurrentWriteDescriptorProcsCount)
        return false;
    return read->openReadDescriptorProc && read->closeReadDescriptorProc && read->getKeyProc && read->getIntegerProc &&
           read->getFloatProc && read->getUnitFloatProc && read->getBooleanProc && read->getTextProc &&
           read->getAliasProc && read->getEnumeratedProc && read->getClassProc && read->getSimpleReferenceProc &&
           read->getObjectProc && read->getCountProc && read->getStringProc && read->getPinnedIntegerProc &&
           read->getPinnedFloatProc && read->getPinnedUnitFloatProc;
}

OSErr readScriptingParameters(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    PIDescriptorParameters* parameters = record->descriptorParameters;
    if (!descriptorSuiteAvailable(parameters)) return noErr;
    const ReadDescriptorProcs* procs = parameters->readDescriptorProcs;
    NoiseParameters* block = noiseParameters(record);

    OSErr closeError = noErr;
    // The host writes 0 over every key it delivers, so the array is writable and made per read.
    DescriptorKeyID keys[kScriptingKeyCount + 1];
    for (int i = 0; i < kScriptingKeyCount; ++i) keys[i] = kScriptingKeys[i];
    keys[kScriptingKeyCount] = 0;

    PIReadDescriptor token = procs->openReadDescriptorProc(parameters->descriptor, keys);
    if (token) {
        DescriptorKeyID key = 0;
        DescriptorTypeID type = 0;
        int32 flags = 0;
        while (procs->getKeyProc(token, &key, &type, &flags))
            if (block) readKey(procs, token, key, block);
        closeError = closeScriptingReader(parameters, record->handleProcs, &token);
        if (closeError != noErr && closeError != errMissingParameter) *globals->result = closeError;
    }
    globals->showDialog = parameters->playInfo == plugInDialogDisplay ? 1 : 0;
    return closeError;
}

OSErr closeScriptingReader(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIReadDescriptor* token) {
    OSErr error = parameters->readDescriptorProcs->closeReadDescriptorProc(*token);
    releaseDescriptor(parameters, handleProcs);
    *token = nullptr;
    return error;
}

OSErr writeScriptingParameters(FilterGlobals* globals) {
    FilterRecord* record = globals->filterRecord;
    PIDescriptorParameters* parameters = record->descriptorParameters;
    if (!descriptorSuiteAvailable(parameters)) return noErr;
    const WriteDescriptorProcs* procs = parameters->writeDescriptorProcs;
    const NoiseParameters* block = noiseParameters(record);
    // The write procedures are not part of the availability test; a token that can't be
    // closed again is never opened.
    if (!block || !procs->openWriteDescriptorProc || !procs->closeWriteDescriptorProc) return noErr;

    PIWriteDescriptor token = procs->openWriteDescriptorProc();
    if (!token) return noErr;
    if (procs->putFloatProc) {
        const real64 scale = block->scale, lacunarity = block->lacunarity, gain = block->gain;
        procs->putFloatProc(token, keyScale, &scale);
        procs->putFloatProc(token, keyLacunarity, &lacunarity);
        procs->putFloatProc(token, keyGain, &gain);
    }
    if (procs->putIntegerProc) {
        procs->putIntegerProc(token, keyOctaves, block->octaves);
        procs->putIntegerProc(token, keyXOffset, block->x);
        procs->putIntegerProc(token, keyYOffset, block->y);
        procs->putIntegerProc(token, keyZOffset, block->z);
    }
    closeScriptingWriter(parameters, record->handleProcs, &token);
    return noErr;
}

OSErr closeScriptingWriter(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIWriteDescriptor* token) {
    releaseDescriptor(parameters, handleProcs);
    PIDescriptorHandle descriptor = nullptr;
    if (parameters->writeDescriptorProcs->closeWriteDescriptorProc)
        parameters->writeDescriptorProcs->closeWriteDescriptorProc(*token, &descriptor);
    parameters->descriptor = descriptor;
    parameters->recordInfo = plugInDialogOptional;
    *token = nullptr;
    return noErr;
}
