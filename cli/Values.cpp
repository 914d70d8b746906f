#include "cli/Values.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

namespace cli {

namespace {

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parseInteger(const std::string& text, long minimum, long maximum, long* value, std::string* error) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digits = i < text.size();
    for (size_t k = i; k < text.size(); ++k) digits = digits && isDigit(text[k]);
    if (!digits) {
        *error = "'" + text + "' is not an integer";
        return false;
    }
    errno = 0;
    long v = strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < minimum || v > maximum) {
        *error = "'" + text + "' is outside " + std::to_string(minimum) + ".." + std::to_string(maximum);
        return false;
    }
    *value = v;
    return true;
}

bool parseFloat(const std::string& text, float* value, std::string* error) {
    // strtod would also take leading blanks, hexadecimal numbers, "inf" and "nan".
    bool plain = !text.empty();
    for (char c : text) plain = plain && (isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E');
    char* end = nullptr;
    double v = plain ? strtod(text.c_str(), &end) : 0.0;
    if (!plain || end != text.c_str() + text.size()) {
        *error = "'" + text + "' is not a number";
        return false;
    }
    float narrowed = (float)v;
    if (!isfinite(v) || !isfinite(narrowed)) {
        *error = "'" + text + "' is out of range";
        return false;
    }
    *value = narrowed;
    return true;
}

bool parseColour(const std::string& text, PSRGBColor* colour, std::string* error) {
    uint16 c[3];
    if (!text.empty() && text[0] == '#') {
        bool hex = text.size() == 7;
        for (size_t k = 1; hex && k < 7; ++k) hex = hexDigit(text[k]) >= 0;
        if (!hex) {
            *error = "'" + text + "' is not a colour #RRGGBB";
            return false;
        }
        for (int k = 0; k < 3; ++k)
            c[k] = (uint16)((hexDigit(text[1 + 2 * k]) * 16 + hexDigit(text[2 + 2 * k])) * 257);
    } else {
        std::vector<std::string> parts = splitCommas(text);
        if (parts.size() != 3) {
            *error = "'" + text + "' is not a colour #RRGGBB or R,G,B";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            long v;
            if (!parseInteger(parts[k], 0, 65535, &v, error)) return false;
            c[k] = (uint16)v;
        }
    }
    *colour = PSRGBColor{c[0], c[1], c[2]};
    return true;
}

bool parseRect(const std::string& text, Rect* rect, std::string* error) {
    std::vector<std::string> parts = splitCommas(text);
    if (parts.size() != 4) {
        *error = "'" + text + "' is not a rectangle TOP,LEFT,BOTTOM,RIGHT";
        return false;
    }
    long v[4];
    for (int k = 0; k < 4; ++k)
        if (!parseInteger(parts[k], -32768, 32767, &v[k], error)) return false;
    *rect = Rect{(int16)v[0], (int16)v[1], (int16)v[2], (int16)v[3]};
    return true;
}

}  // namespace cli
