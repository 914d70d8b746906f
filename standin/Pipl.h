// A plug-in property list (PiPL) as a host reads it: the properties, and what a host takes from
// them before it calls the plug-in (kind, menu name and category, entry point, enabled modes).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace standin {

// Codes are 32-bit values whose bytes from the most significant down are the four characters.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return (uint32_t)(uint8_t)code[0] << 24 | (uint32_t)(uint8_t)code[1] << 16 | (uint32_t)(uint8_t)code[2] << 8 |
           (uint32_t)(uint8_t)code[3];
}
std::string fourCCText(uint32_t code);  // "8BIM"; bytes outside printable ASCII as \xNN

struct PiplProperty {
    size_t offset = 0;  // of the property's head within the resource
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;  // `length` bytes as the head states it, without alignment fill
};

struct Pipl {
    uint16_t leadingWord = 0;  // 1 in a Windows property list
    uint32_t version = 0;
    std::vector<PiplProperty> properties;

    // The first property of vendor "8BIM" with that key, and with that id when `id` >= 0.
    const PiplProperty* find(uint32_t key, int64_t id = -1) const;
};

// Properties follow one another, each padded to a multiple of 4 bytes. False with a reason when
// the count or a length runs past the end. Bytes behind the last property are allowed.
bool parsePipl(const uint8_t* bytes, size_t size, Pipl* pipl, std::string* error);
bool parsePipl(const std::vector<uint8_t>& bytes, Pipl* pipl, std::string* error);

// The code properties: the entry point that a host of each architecture calls. A module carries
// the one of its own architecture.
constexpr uint32_t kCodeKeyX86 = fourCC("wx86");
constexpr uint32_t kCodeKeyX64 = fourCC("8664");
constexpr uint32_t kCodeKeyArm64 = fourCC("wa64");
// The code key a host of the running program's architecture reads.
#if defined(__aarch64__)
constexpr uint32_t kHostCodeKey = kCodeKeyArm64;
#elif defined(_WIN64) || defined(__x86_64__)
constexpr uint32_t kHostCodeKey = kCodeKeyX64;
#else
constexpr uint32_t kHostCodeKey = kCodeKeyX86;
#endif
// "x86" for "wx86", "x86-64" for "8664", "ARM64" for "wa64".
const char* codeKeyArchitecture(uint32_t codeKey);

// The largest side of a document a host lets a filter without "ms32" have.
const int32_t kClassicMaxSide = 30000;

// What a host reads before listing and calling a filter.
struct FilterFacts {
    uint32_t kind = 0;         // "8BFM" for a filter
    std::string name;          // menu item ("name"), Shift-JIS bytes as stored
    std::string category;      // filter submenu ("catg"); empty when absent
    std::string entryPoint;    // exported name, from the code key asked for
    uint32_t codeKey = 0;      // that key: "wx86", "8664" or "wa64"
    uint8_t classicModes = 0;  // first byte of "mode": Bitmap 0x80 down to Multichannel 0x01
    bool hasEnableExpression = false;
    std::string enableExpression;  // "enbl" up to its first NUL
    bool enableExpressionUnderstood = false;
    // Bit n set: the filter is enabled for image mode n (plugInMode values, 0 to 31).
    uint32_t enabledModes = 0;
    // Photoshop's later properties, with what a host assumes without them.
    bool filterLayers = false;  // "flly" has 0x80: the filter may run as a Smart Filter
    // "ms32": the largest document, rows then columns; without it a host enables the filter only
    // up to kClassicMaxSide pixels a side.
    int32_t maxRows = kClassicMaxSide, maxColumns = kClassicMaxSide;
    bool monitorScalingAware = false;  // "pmsa" is 1: the windows handle per-monitor DPI themselves
};

// Fills `facts`; false with a reason when "kind", "name" or the code property `codeKey` is
// missing or malformed (a host of one architecture ignores the other's entry point). With
// an "enbl" expression of the form "in (PSHOP_ImageMode, Mode, ...)" the modes it lists are the
// enabled ones, as a host that reads it decides; without one, or with one of another form, the
// "mode" bits decide, as an older host does.
bool readFilterFacts(const Pipl& pipl, FilterFacts* facts, std::string* error, uint32_t codeKey = kCodeKeyX86);

// Parses the enabling expression form above into mode bits; false for any other form or an
// unknown mode name. Whitespace between tokens is free; the text ends at its first NUL.
bool parseEnableExpression(const std::string& expression, uint32_t* modes);

bool modeEnabled(const FilterFacts& facts, int imageMode);
// Whether a host enables the filter for a document of that size ("ms32", or the classic limit).
bool documentSizeEnabled(const FilterFacts& facts, int64_t rows, int64_t columns);
// The expression's name of image mode n ("RGBMode"), or null beyond the known ones.
const char* imageModeName(int imageMode);
// "GrayScaleMode, RGBMode" for the enabled modes, in mode order.
std::string enabledModesText(uint32_t modes);

}  // namespace standin
