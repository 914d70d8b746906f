#include "scripting/Scripting.h"

bool descriptorSuiteAvailable(const PIDescriptorParameters*) { return false; }
OSErr readScriptingParameters(FilterGlobals*) { return noErr; }
OSErr closeScriptingReader(PIDescriptorParameters*, HandleProcs*, PIReadDescriptor*) { return noErr; }
OSErr writeScriptingParameters(FilterGlobals*) { return noErr; }
OSErr closeScriptingWriter(PIDescriptorParameters*, HandleProcs*, PIWriteDescriptor*) { return noErr; }
