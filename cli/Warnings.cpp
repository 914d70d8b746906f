#include "cli/Warnings.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "render/Workers.h"

namespace cli {

namespace {

void warn(const std::string& message) { fprintf(stderr, "wispmarble: warning: %s\n", message.c_str()); }

std::string number(double v) {
    char text[64];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

void checkRange(const char* flag, double value, double low, double high, const char* range) {
    if (value >= low && value <= high) return;
    warn(std::string(flag) + " " + number(value) + " lies outside the dialog's range " + range +
         "; rendering it as given");
}

}  // namespace

void warnOutsideDialogRanges(const NoiseParameters& p) {
    checkRange("--scale", p.scale, 1.0, 10.0, "1..10");
    checkRange("--x", p.x, -1000, 1000, "-1000..1000");
    checkRange("--y", p.y, -1000, 1000, "-1000..1000");
    checkRange("--z", p.z, -1000, 1000, "-1000..1000");
    checkRange("--octaves", p.octaves, 0, 10, "0..10");
    checkRange("--lacunarity", p.lacunarity, 0.0, 5.0, "0..5");
    checkRange("--gain", p.gain, 0.0, 1.0, "0..1");
}

void warnThreadSetting() {
    const char* text = getenv("WISP_THREADS");
    if (!text || !*text || threadCountFromText(text)) return;
    warn(std::string("WISP_THREADS='") + text + "' is not a thread count 1..64; using the processors available");
}

}  // namespace cli
