#include "standin/Pipl.h"

#include <string.h>

namespace standin {

namespace {

uint32_t read32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// The identifiers of the enabling expression, indexed by image mode.
const char* const kModeNames[] = {
    "BitmapMode", "GrayScaleMode",    "IndexedColorMode",     "RGBMode",       "CMYKMode",   "HSLMode",
    "HSBMode",    "MultichannelMode", "DuotoneMode",          "LabMode",       "Gray16Mode", "RGB48Mode",
    "Lab48Mode",  "CMYK64Mode",       "DeepMultichannelMode", "Duotone16Mode", "RGB96Mode",  "Gray32Mode",
};
const int kModeCount = (int)(sizeof kModeNames / sizeof kModeNames[0]);

// A counted string: length byte, then that many bytes, all within the data.
bool countedString(const std::vector<uint8_t>& data, std::string* text) {
    if (data.empty() || data[0] > data.size() - 1) return false;
    text->assign(reinterpret_cast<const char*>(data.data()) + 1, data[0]);
    return true;
}

// The data up to its first NUL; empty data (whose address may be null) gives an empty text.
std::string textUpToNul(const std::vector<uint8_t>& data) {
    if (data.empty()) return std::string();
    const char* text = reinterpret_cast<const char*>(data.data());
    return std::string(text, strnlen(text, data.size()));
}

bool isLetter(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Tokens {
    const std::string& text;
    size_t at = 0;

    void skipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    }
    bool punctuation(char c) {
        skipSpace();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool identifier(std::string* word) {
        skipSpace();
        size_t start = at;
        while (at < text.size() && (isLetter(text[at]) || (at > start && text[at] >= '0' && text[at] <= '9'))) ++at;
        word->assign(text, start, at - start);
        return at > start;
    }
    bool atEnd() {
        skipSpace();
        return at == text.size();
    }
};

}  // namespace

std::string fourCCText(uint32_t code) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t c = (uint8_t)(code >> shift);
        if (c >= 0x20 && c < 0x7F) {
            text.push_back((char)c);
        } else {
            text += "\\x";
            text.push_back(hex[c >> 4]);
            text.push_back(hex[c & 15]);
        }
    }
    return text;
}

const PiplProperty* Pipl::find(uint32_t key, int64_t id) const {
    for (const PiplProperty& p : properties)
        if (p.vendor == fourCC("8BIM") && p.key == key && (id < 0 || p.id == id)) return &p;
    return nullptr;
}

bool parsePipl(const uint8_t* bytes, size_t size, Pipl* pipl, std::string* error) {
    *pipl = Pipl();
    if (size < 10) return fail(error, "PiPL shorter than its 10-byte head");
    pipl->leadingWord = (uint16_t)(bytes[0] | bytes[1] << 8);
    pipl->version = read32(bytes + 2);
    uint32_t count = read32(bytes + 6);
    size_t offset = 10;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - offset < 16)
            return fail(error, "PiPL property " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                   " runs past the end");
        PiplProperty property;
        property.offset = offset;
        property.vendor = read32(bytes + offset);
        property.key = read32(bytes + offset + 4);
        property.id = (int32_t)read32(bytes + offset + 8);
        uint32_t length = read32(bytes + offset + 12);
        if (length > size - offset - 16)
            return fail(error, "PiPL property \"" + fourCCText(property.key) + "\" states " + std::to_string(length) +
                                   " bytes, more than remain");
        property.data.assign(bytes + offset + 16, bytes + offset + 16 + length);
        pipl->properties.push_back(std::move(property));
        // The fill behind the last property may be missing.
        size_t padded = 16 + (size_t)((length + 3u) & ~3u);
        offset = size - offset < padded ? size : offset + padded;
    }
    return true;
}

bool parsePipl(const std::vector<uint8_t>& bytes, Pipl* pipl, std::string* error) {
    return parsePipl(bytes.data(), bytes.size(), pipl, error);
}

bool parseEnableExpression(const std::string& expression, uint32_t* modes) {
    const std::string text = expression.substr(0, expression.find('\0'));
    Tokens tokens{text};
    std::string word;
    if (!tokens.identifier(&word) || word != "in" || !tokens.punctuation('(')) return false;
    if (!tokens.identifier(&word) || word != "PSHOP_ImageMode") return false;
    uint32_t listed = 0;
    while (tokens.punctuation(',')) {
        if (!tokens.identifier(&word)) return false;
        int mode = 0;
        while (mode < kModeCount && word != kModeNames[mode]) ++mode;
        if (mode == kModeCount) return false;
        listed |= 1u << mode;
    }
    if (!tokens.punctuation(')') || !tokens.atEnd()) return false;
    *modes = listed;
    return true;
}

const char* codeKeyArchitecture(uint32_t codeKey) {
    if (codeKey == kCodeKeyX64) return "x86-64";
    if (codeKey == kCodeKeyArm64) return "ARM64";
    return "x86";
}

bool readFilterFacts(const Pipl& pipl, FilterFacts* facts, std::string* error, uint32_t codeKey) {
    *facts = FilterFacts();
    const PiplProperty* kind = pipl.find(fourCC("kind"));
    if (!kind || kind->data.size() < 4) return fail(error, "PiPL has no \"kind\"");
    facts->kind = read32(kind->data.data());
    if (facts->kind != fourCC("8BFM"))
        return fail(error, "PiPL kind is \"" + fourCCText(facts->kind) + "\", not a filter (\"8BFM\")");

    const PiplProperty* name = pipl.find(fourCC("name"));
    if (!name || !countedString(name->data, &facts->name) || facts->name.empty())
        return fail(error, "PiPL has no menu name (\"name\")");
    const PiplProperty* category = pipl.find(fourCC("catg"));
    if (category && !countedString(category->data, &facts->category))
        return fail(error, "PiPL \"catg\" is not a counted string");

    facts->codeKey = codeKey;
    const PiplProperty* entry = pipl.find(codeKey);
    if (entry) facts->entryPoint = textUpToNul(entry->data);
    if (facts->entryPoint.empty())
        return fail(error, std::string("PiPL names no ") + codeKeyArchitecture(codeKey) + " entry point (\"" +
                               fourCCText(codeKey) + "\")");

    const PiplProperty* mode = pipl.find(fourCC("mode"));
    if (mode && !mode->data.empty()) facts->classicModes = mode->data[0];
    for (int bit = 0; bit < 8; ++bit)
        if (facts->classicModes & (0x80 >> bit)) facts->enabledModes |= 1u << bit;

    const PiplProperty* enable = pipl.find(fourCC("enbl"));
    if (enable) {
        facts->hasEnableExpression = true;
        facts->enableExpression = textUpToNul(enable->data);
        uint32_t modes = 0;
        facts->enableExpressionUnderstood = parseEnableExpression(facts->enableExpression, &modes);
        if (facts->enableExpressionUnderstood) facts->enabledModes = modes;
    }

    const PiplProperty* layers = pipl.find(fourCC("flly"));
    facts->filterLayers = layers && layers->data.size() >= 4 && (read32(layers->data.data()) & 0x80) != 0;
    const PiplProperty* size = pipl.find(fourCC("ms32"));
    if (size && size->data.size() >= 8) {
        facts->maxRows = (int32_t)read32(size->data.data());
        facts->maxColumns = (int32_t)read32(size->data.data() + 4);
    }
    const PiplProperty* scaling = pipl.find(fourCC("pmsa"));
    facts->monitorScalingAware = scaling && scaling->data.size() >= 4 && read32(scaling->data.data()) == 1;
    return true;
}

bool documentSizeEnabled(const FilterFacts& facts, int64_t rows, int64_t columns) {
    return rows <= facts.maxRows && columns <= facts.maxColumns;
}

bool modeEnabled(const FilterFacts& facts, int imageMode) {
    return imageMode >= 0 && imageMode < 32 && (facts.enabledModes & (1u << imageMode)) != 0;
}

const char* imageModeName(int imageMode) {
    return imageMode >= 0 && imageMode < kModeCount ? kModeNames[imageMode] : nullptr;
}

std::string enabledModesText(uint32_t modes) {
    std::string text;
    for (int mode = 0; mode < 32; ++mode) {
        if (!(modes & (1u << mode))) continue;
        if (!text.empty()) text += ", ";
        text += imageModeName(mode) ? imageModeName(mode) : "mode " + std::to_string(mode);
    }
    return text;
}

}  // namespace standin
