// Recording into and playing back from the host's scripting descriptors.
#pragma once

#include "host/Globals.h"

bool descriptorSuiteAvailable(const PIDescriptorParameters* parameters);
// At start: reads the seven keys into the parameter block and sets showDialog from playInfo.
OSErr readScriptingParameters(FilterGlobals* globals);
OSErr closeScriptingReader(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIReadDescriptor* token);
// At finish: writes the seven parameters into a new descriptor for the host.
OSErr writeScriptingParameters(FilterGlobals* globals);
OSErr closeScriptingWriter(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIWriteDescriptor* token);
