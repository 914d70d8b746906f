#include "cli/Memory.h"

#include <stdio.h>

namespace cli {

namespace {

uint64_t testAvailable = 0;

}  // namespace

uint64_t memoryAvailable(std::string* limit) {
    if (testAvailable) {
        *limit = "the test's limit";
        return testAvailable;
    }
    return systemMemoryAvailable(limit);
}

void setMemoryAvailableForTests(uint64_t bytes) { testAvailable = bytes; }

bool memoryEnough(uint64_t need, const std::string& what, std::string* error) {
    std::string limit;
    uint64_t available = memoryAvailable(&limit);
    if (need <= available) return true;
    *error = what + " needs about " + byteText(need) + " of memory, but this process can have " + byteText(available) +
             " (" + limit + ")";
    return false;
}

}  // namespace cli
