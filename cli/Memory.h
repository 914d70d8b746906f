// How much memory this process can really have, and refusing work that needs more. Allocations
// alone can't tell: Linux overcommits, so that a probe succeeds and the pages fail later.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace cli {

// The most memory this process can still have, in bytes, and in `limit` what sets it (physical
// memory and swap, a control group's limit, a resource limit). UINT64_MAX when nothing is known.
uint64_t memoryAvailable(std::string* limit);

// The platform's part of it (Memory_native.cpp, Memory_win.cpp).
uint64_t systemMemoryAvailable(std::string* limit);

// Tests: makes memoryAvailable give `bytes` (0: the system's figure again).
void setMemoryAvailableForTests(uint64_t bytes);
// Tests: control groups are read below `root` (its proc/self/cgroup and sys/fs/cgroup) instead
// of the system's; nothing on Windows.
void setControlGroupRootForTests(const std::string& root);

// "1.5 GB", "300 MB": decimal units, as the system's tools show sizes.
inline std::string byteText(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000u)
        snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1000000u)
        snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    else
        snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    return text;
}

// False with a message naming `what`, what it needs and what there is, when `need` is more than
// memoryAvailable.
bool memoryEnough(uint64_t need, const std::string& what, std::string* error);

}  // namespace cli
