// Recording into and playing back from the host's scripting descriptors.
#pragma once

#include "state/Globals.h"

// The seven keys, in the order of the key array and of the writer.
const DescriptorKeyID keyScale = PI_FOURCC('S', 'c', 'l', ' ');       // scale, double
const DescriptorKeyID keyLacunarity = PI_FOURCC('L', 'c', 'n', 'y');  // lacunarity, double
const DescriptorKeyID keyGain = PI_FOURCC('G', 'a', 'i', 'n');        // gain, double
const DescriptorKeyID keyOctaves = PI_FOURCC('O', 'c', 't', 'v');     // octaves, integer
const DescriptorKeyID keyXOffset = PI_FOURCC('x', 'p', 'o', 's');     // x, integer
const DescriptorKeyID keyYOffset = PI_FOURCC('y', 'p', 'o', 's');     // y, integer
const DescriptorKeyID keyZOffset = PI_FOURCC('z', 'p', 'o', 's');     // z, integer
const int kScriptingKeyCount = 7;

// True when the record offers descriptor parameters version 0 with read and write procedures of
// version 0, at least 18 read and 16 write procedures, and all 18 read procedures present.
bool descriptorSuiteAvailable(const PIDescriptorParameters* parameters);

// At start: reads the seven keys into the parameter block and sets showDialog from playInfo
// (1 only for plugInDialogDisplay). A close error other than errMissingParameter goes to the
// result cell. Gives the close error, 0 when nothing was read.
OSErr readScriptingParameters(FilterGlobals* globals);
// Closes the read token and releases the playback descriptor; both end up null.
OSErr closeScriptingReader(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIReadDescriptor* token);

// At finish: writes the seven parameters into a new descriptor left in `descriptor` for the
// host. Never touches the result cell; always 0.
OSErr writeScriptingParameters(FilterGlobals* globals);
// Releases a descriptor still present, stores the new one, sets recordInfo to
// plugInDialogOptional and the token to null; always 0.
OSErr closeScriptingWriter(PIDescriptorParameters* parameters, HandleProcs* handleProcs, PIWriteDescriptor* token);
