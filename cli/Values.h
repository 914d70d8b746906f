// Parsing the values of command-line flags. Each parser takes the whole text (no leading or
// trailing characters of any kind) and gives false with a message on anything else.
#pragma once

#include <string>

#include "hostapi/HostApi.h"

namespace cli {

// A decimal integer within [minimum, maximum].
bool parseInteger(const std::string& text, long minimum, long maximum, long* value, std::string* error);

// A finite decimal number that stays finite as a 32-bit float.
bool parseFloat(const std::string& text, float* value, std::string* error);

// The rules of the seven parameters' values, one for the flags and for a played descriptor
// alike; `text` is the value as given, for the message.
// A float parameter stays finite as a 32-bit float, and the scale is not 0.
bool checkFloatParameter(const std::string& text, double value, bool isScale, float* narrowed, std::string* error);
// An integer parameter lies within int16.
bool checkIntegerParameter(const std::string& text, long value, int16* narrowed, std::string* error);
bool parseIntegerParameter(const std::string& text, int16* value, std::string* error);

// "#rgb", "#rrggbb" (8-bit components, each times 257), "#rrrrggggbbbb" (16-bit components), a
// CSS colour name in any letter case, or "R,G,B" (16-bit components 0..65535).
bool parseColour(const std::string& text, PSRGBColor* colour, std::string* error);

// "TOP,LEFT,BOTTOM,RIGHT" as int16 values; the caller checks it against the image.
bool parseRect(const std::string& text, Rect* rect, std::string* error);
// The same with 32-bit values, for documents beyond 16 bits.
bool parseWideRect(const std::string& text, VRect* rect, std::string* error);

}  // namespace cli
