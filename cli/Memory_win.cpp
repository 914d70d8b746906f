#include <windows.h>

#include <string>

#include "cli/Memory.h"

namespace cli {

void setControlGroupRootForTests(const std::string&) {}

uint64_t systemMemoryAvailable(std::string* limit) {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        *limit = "nothing known limits it";
        return UINT64_MAX;
    }
    // The commit limit (physical memory and the paging files), and the address space left to a
    // 32-bit process.
    uint64_t committable = status.ullTotalPageFile, addressable = status.ullAvailVirtual;
    if (addressable < committable) {
        *limit = "its free address space";
        return addressable;
    }
    *limit = "physical memory and the paging files";
    return committable;
}

}  // namespace cli
