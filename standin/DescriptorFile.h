// Recorded descriptors as text files, one item a line:
//
//   # a comment line
//   "Scl " doub 2.5
//   "Octv" long 5
//
// The key is exactly four printable ASCII characters other than the double quote, between
// double quotes (so that a trailing blank shows). Types: doub (a finite decimal number; written
// in the shortest form that reads back to the same double), long (a decimal integer within
// int32), bool (true or false). Fields are separated by blanks or tabs; blank lines and lines
// whose first non-blank character is '#' are skipped; a key may appear only once. Anything
// else is an error that names the line.
#pragma once

#include <stddef.h>

#include <string>

#include "standin/DescriptorSuite.h"

namespace standin {

// A larger file is refused before it is parsed.
const size_t kMaxDescriptorFileBytes = 64 * 1024;

// False with a message ("line N: ...") for text that is not a descriptor file.
bool parseDescriptorText(const std::string& text, Descriptor* descriptor, std::string* error);
// False with a message for an item that the format can't hold (another type, a key with a
// character outside the printable range or a double quote, a double that is not finite).
bool formatDescriptorText(const Descriptor& descriptor, std::string* text, std::string* error);

// Messages start with the path.
bool loadDescriptorFile(const std::string& path, Descriptor* descriptor, std::string* error);
bool saveDescriptorFile(const std::string& path, const Descriptor& descriptor, std::string* error);

// Loads a file as the descriptor that the suite hands in for playback, with the play option.
bool loadPlaybackFile(DescriptorSuite& suite, const std::string& path, int16 playInfo, std::string* error);
// Saves the descriptor that the plug-in handed back at finish; an error when it handed none.
bool saveRecordedFile(const DescriptorSuite& suite, const std::string& path, std::string* error);

}  // namespace standin
