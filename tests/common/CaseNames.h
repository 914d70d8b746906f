// Names of parameterised test cases made from the case's own `name`: "odd spans: half
// truncated" is OddSpansHalfTruncated, so that test lists show the case, not its bytes.
#pragma once

#include <ctype.h>
#include <gtest/gtest.h>

#include <string>

namespace casenames {

// Letters and digits of `text`, each word capitalised; digit groups of adjacent words kept apart
// by an underscore ("19 - 6" is 19_6).
inline std::string identifierFrom(const char* text) {
    std::string id;
    bool wordStart = true;
    for (const char* p = text; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '\'') continue;  // "image's" is one word
        if (!isalnum(c)) {
            wordStart = true;
            continue;
        }
        if (wordStart && isdigit(c) && !id.empty() && isdigit((unsigned char)id.back())) id += '_';
        id += wordStart ? (char)toupper(c) : (char)c;
        wordStart = false;
    }
    return id.empty() ? "Unnamed" : id;
}

// For INSTANTIATE_TEST_SUITE_P over cases that have a `const char* name`.
struct ByName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return identifierFrom(info.param.name);
    }
};

}  // namespace casenames
