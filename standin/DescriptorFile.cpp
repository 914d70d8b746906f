#include "standin/DescriptorFile.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace standin {

namespace {

const char kHeader[] = "# WispMarbleCloud scripting descriptor\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isKeyCharacter(char c) { return c >= 0x20 && c <= 0x7E && c != '"'; }

std::string keyText(DescriptorKeyID key) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back((char)((key >> shift) & 0xFF));
    return text;
}

// A key in messages: quoted when printable, else in hex.
std::string keyForMessage(DescriptorKeyID key) {
    std::string text = keyText(key);
    for (char c : text)
        if (!isKeyCharacter(c)) {
            char hex[16];
            snprintf(hex, sizeof hex, "0x%08X", (unsigned)key);
            return hex;
        }
    return "\"" + text + "\"";
}

// A token of the file for a message, shortened and with unprintable bytes in hex.
std::string shown(const std::string& token) {
    std::string out;
    for (size_t i = 0; i < token.size() && i < 40; ++i) {
        unsigned char c = (unsigned char)token[i];
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back((char)c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (token.size() > 40) out += "...";
    return "\"" + out + "\"";
}

bool parseInteger(const std::string& text, int32* value, std::string* why) {
    size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size()) {
        *why = "is not a decimal integer";
        return false;
    }
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') {
            *why = "is not a decimal integer";
            return false;
        }
    auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    if (result.ec == std::errc::result_out_of_range) {
        *why = "lies outside the 32-bit integer range";
        return false;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        *why = "is not a decimal integer";
        return false;
    }
    return true;
}

// A number of the form parseDouble checks: false when it lies outside the range of a double.
bool readDouble(const std::string& text, double* value) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
    // libc++ before 20 has no floating-point from_chars: strtod, whose notation in the C locale
    // (the program never changes it) is the same. It reports ERANGE for subnormal results too.
    errno = 0;
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (errno == ERANGE && (v == 0.0 || std::isinf(v))) return false;
    *value = v;
    return end == text.c_str() + text.size();
#else
    auto result = std::from_chars(text.data(), text.data() + text.size(), *value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
#endif
}

// Digits with at most one point, an optional exponent; no hex, no nan or inf.
bool parseDouble(const std::string& text, double* value, std::string* why) {
    *why = "is not a decimal number";
    size_t i = text[0] == '-' ? 1 : 0;
    size_t mantissaDigits = 0;
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++mantissaDigits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size()) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (i == text.size()) return false;
        for (; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9') return false;
    }
    if (!readDouble(text, value)) {
        *why = "lies outside the range of a double";
        return false;
    }
    if (!std::isfinite(*value)) {
        *why = "lies outside the range of a double";
        return false;
    }
    return true;
}

std::vector<std::string> splitFields(const std::string& line, size_t from) {
    std::vector<std::string> fields;
    size_t i = from;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool parseLine(const std::string& line, DescriptorItem* item, std::string* why) {
    size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (line[i] != '"') {
        *why = "expected a key in double quotes, found " + shown(line.substr(i));
        return false;
    }
    size_t close = line.find('"', i + 1);
    if (close == std::string::npos) {
        *why = "the key's closing double quote is missing";
        return false;
    }
    std::string key = line.substr(i + 1, close - i - 1);
    if (key.size() != 4) {
        *why = "the key " + shown(key) + " has " + std::to_string(key.size()) + " characters, not 4";
        return false;
    }
    for (char c : key)
        if (!isKeyCharacter(c)) {
            *why = "the key " + shown(key) + " holds a character outside printable ASCII";
            return false;
        }
    if (close + 1 < line.size() && !isBlank(line[close + 1])) {
        *why = "expected a blank behind the key";
        return false;
    }
    std::vector<std::string> fields = splitFields(line, close + 1);
    if (fields.size() < 2) {
        *why = "expected a type and a value behind the key";
        return false;
    }
    if (fields.size() > 2) {
        *why = "unexpected text " + shown(fields[2]) + " behind the value";
        return false;
    }
    DescriptorKeyID id = PI_FOURCC(key[0], key[1], key[2], key[3]);
    const std::string& type = fields[0];
    const std::string& value = fields[1];
    std::string problem;
    if (type == "long") {
        int32 number;
        if (!parseInteger(value, &number, &problem)) {
            *why = "the value " + shown(value) + " " + problem;
            return false;
        }
        *item = DescriptorItem::integerItem(id, number);
    } else if (type == "doub") {
        double number;
        if (!parseDouble(value, &number, &problem)) {
            *why = "the value " + shown(value) + " " + problem;
            return false;
        }
        *item = DescriptorItem::floatItem(id, number);
    } else if (type == "bool") {
        if (value != "true" && value != "false") {
            *why = "the value " + shown(value) + " is neither true nor false";
            return false;
        }
        *item = DescriptorItem::booleanItem(id, value == "true");
    } else {
        *why = "unknown type " + shown(type) + " (doub, long or bool)";
        return false;
    }
    return true;
}

}  // namespace

bool parseDescriptorText(const std::string& text, Descriptor* descriptor, std::string* error) {
    if (text.size() > kMaxDescriptorFileBytes) {
        *error = "larger than " + std::to_string(kMaxDescriptorFileBytes) + " bytes";
        return false;
    }
    Descriptor result;
    std::map<DescriptorKeyID, int> firstLine;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        for (char c : line)
            if (((unsigned char)c < 0x20 && c != '\t') || (unsigned char)c > 0x7E) {
                *error = where + "unexpected byte " + shown(std::string(1, c)) + " (the file is plain ASCII text)";
                return false;
            }
        size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;
        DescriptorItem item;
        std::string why;
        if (!parseLine(line, &item, &why)) {
            *error = where + why;
            return false;
        }
        auto seen = firstLine.find(item.key);
        if (seen != firstLine.end()) {
            *error = where + "the key " + keyForMessage(item.key) + " appeared already on line " +
                     std::to_string(seen->second);
            return false;
        }
        firstLine[item.key] = lineNumber;
        result.items.push_back(item);
    }
    *descriptor = result;
    return true;
}

bool formatDescriptorText(const Descriptor& descriptor, std::string* text, std::string* error) {
    std::string out = kHeader;
    for (const DescriptorItem& item : descriptor.items) {
        std::string key = keyText(item.key);
        for (char c : key)
            if (!isKeyCharacter(c)) {
                *error = "the key " + keyForMessage(item.key) + " has a character the file can't hold";
                return false;
            }
        out += "\"" + key + "\" ";
        if (item.type == typeInteger) {
            out += "long " + std::to_string(item.integer);
        } else if (item.type == typeFloat) {
            if (!std::isfinite(item.number)) {
                *error = "the value of " + keyForMessage(item.key) + " is not a finite number";
                return false;
            }
            char number[64];
            auto result = std::to_chars(number, number + sizeof number, item.number);
            out += "doub " + std::string(number, result.ptr);
        } else if (item.type == typeBoolean) {
            out += item.integer ? "bool true" : "bool false";
        } else {
            *error = "the key " + keyForMessage(item.key) + " holds a value of type " + keyForMessage(item.type) +
                     ", which the file can't hold";
            return false;
        }
        out += "\n";
    }
    *text = out;
    return true;
}

bool loadDescriptorFile(const std::string& path, Descriptor* descriptor, std::string* error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": can't be opened: " + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[8192];
    bool tooLarge = false;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (text.size() > kMaxDescriptorFileBytes) {
            tooLarge = true;
            break;
        }
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    if (tooLarge) {
        *error = path + ": larger than " + std::to_string(kMaxDescriptorFileBytes) + " bytes";
        return false;
    }
    if (failed) {
        *error = path + ": can't be read";
        return false;
    }
    std::string why;
    if (!parseDescriptorText(text, descriptor, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

bool saveDescriptorFile(const std::string& path, const Descriptor& descriptor, std::string* error) {
    std::string text, why;
    if (!formatDescriptorText(descriptor, &text, &why)) {
        *error = path + ": not written: " + why;
        return false;
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        *error = path + ": can't be created";
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (fclose(file) != 0) ok = false;
    if (!ok) {
        *error = path + ": can't be written";
        return false;
    }
    return true;
}

bool loadPlaybackFile(DescriptorSuite& suite, const std::string& path, int16 playInfo, std::string* error) {
    Descriptor descriptor;
    if (!loadDescriptorFile(path, &descriptor, error)) return false;
    if (!suite.setPlayback(descriptor, playInfo)) {
        *error = path + ": no memory for the descriptor";
        return false;
    }
    return true;
}

bool saveRecordedFile(const DescriptorSuite& suite, const std::string& path, std::string* error) {
    if (!suite.hasRecorded()) {
        *error = path + ": not written: the plug-in handed back no descriptor";
        return false;
    }
    return saveDescriptorFile(path, suite.recorded(), error);
}

}  // namespace standin
