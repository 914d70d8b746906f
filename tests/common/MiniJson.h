// A small JSON reader for test data files: objects, arrays, strings, numbers, true/false/null.
// Builds for both the native and the Windows test programs (no library beyond the C++ one).
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

namespace minijson {

struct Value {
    enum Kind { null, boolean, number, string, array, object };
    Kind kind = null;
    bool truth = false;
    double numeric = 0.0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // The member named `key` of an object, or null when there is none.
    const Value* find(const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
};

namespace detail {

struct Reader {
    const std::string& s;
    size_t i;
    std::string error;

    void skipSpace() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool fail(const char* what) {
        if (error.empty()) error = std::string(what) + " at offset " + std::to_string(i);
        return false;
    }
    bool literal(const char* word) {
        size_t n = 0;
        while (word[n]) ++n;
        if (s.compare(i, n, word) != 0) return fail("unknown literal");
        i += n;
        return true;
    }
    bool stringValue(std::string* out) {
        if (i >= s.size() || s[i] != '"') return fail("expected a string");
        ++i;
        out->clear();
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c == '\\') {
                if (i >= s.size()) return fail("cut escape");
                char e = s[i++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'u': {
                        if (i + 4 > s.size()) return fail("cut \\u escape");
                        unsigned code = (unsigned)strtoul(s.substr(i, 4).c_str(), nullptr, 16);
                        i += 4;
                        if (code > 0x7F) return fail("non-ASCII \\u escape");
                        c = (char)code;
                        break;
                    }
                    default: c = e; break;
                }
            }
            out->push_back(c);
        }
        if (i >= s.size()) return fail("unterminated string");
        ++i;
        return true;
    }
    bool value(Value* out) {
        skipSpace();
        if (i >= s.size()) return fail("unexpected end");
        char c = s[i];
        if (c == '{') {
            out->kind = Value::object;
            ++i;
            skipSpace();
            if (i < s.size() && s[i] == '}') return ++i, true;
            for (;;) {
                skipSpace();
                std::pair<std::string, Value> member;
                if (!stringValue(&member.first)) return false;
                skipSpace();
                if (i >= s.size() || s[i] != ':') return fail("expected ':'");
                ++i;
                if (!value(&member.second)) return false;
                out->members.push_back(std::move(member));
                skipSpace();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == '}') return ++i, true;
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            out->kind = Value::array;
            ++i;
            skipSpace();
            if (i < s.size() && s[i] == ']') return ++i, true;
            for (;;) {
                Value item;
                if (!value(&item)) return false;
                out->items.push_back(std::move(item));
                skipSpace();
                if (i < s.size() && s[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < s.size() && s[i] == ']') return ++i, true;
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            out->kind = Value::string;
            return stringValue(&out->text);
        }
        if (c == 't') return out->kind = Value::boolean, out->truth = true, literal("true");
        if (c == 'f') return out->kind = Value::boolean, out->truth = false, literal("false");
        if (c == 'n') return out->kind = Value::null, literal("null");
        size_t start = i;
        while (i < s.size() && (s[i] == '-' || s[i] == '+' || s[i] == '.' || s[i] == 'e' || s[i] == 'E' ||
                                (s[i] >= '0' && s[i] <= '9')))
            ++i;
        if (i == start) return fail("unexpected character");
        out->kind = Value::number;
        out->numeric = strtod(s.substr(start, i - start).c_str(), nullptr);
        return true;
    }
};

}  // namespace detail

// Parses a whole document; false with a message in `error` when it is not well-formed.
inline bool parse(const std::string& text, Value* out, std::string* error) {
    detail::Reader reader{text, 0, std::string()};
    *out = Value();
    bool ok = reader.value(out);
    if (ok) {
        reader.skipSpace();
        if (reader.i != text.size()) ok = reader.fail("trailing characters");
    }
    if (!ok && error) *error = reader.error;
    return ok;
}

// Reads a whole file; false when it can't be opened.
inline bool readFile(const std::string& path, std::string* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    fclose(f);
    return true;
}

}  // namespace minijson
