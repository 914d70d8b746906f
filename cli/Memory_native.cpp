#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <string>

#include "cli/Memory.h"

namespace cli {

namespace {

std::string groupRoot;  // tests: where proc/self/cgroup and sys/fs/cgroup lie instead of /

// A control group file's number; false for "max", a missing file or anything else.
bool readLimit(const std::string& path, uint64_t* value) {
    FILE* file = fopen(path.c_str(), "r");
    if (!file) return false;
    char text[64] = {};
    bool ok = fgets(text, sizeof text, file) != nullptr;
    fclose(file);
    if (!ok || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, 10);
    // cgroup v1 writes "no limit" as a page-rounded 2^63.
    if (v >= (1ull << 62)) return false;
    *value = v;
    return true;
}

// The path of this process's group in the hierarchy that `controller` names ("" for v2's).
bool ownGroup(const char* controller, std::string* group) {
    FILE* file = fopen((groupRoot + "/proc/self/cgroup").c_str(), "r");
    if (!file) return false;
    char line[4096];
    bool found = false;
    while (!found && fgets(line, sizeof line, file)) {
        char* first = strchr(line, ':');
        char* second = first ? strchr(first + 1, ':') : nullptr;
        if (!second) continue;
        std::string controllers(first + 1, second);
        bool match = *controller
                         ? ("," + controllers + ",").find(std::string(",") + controller + ",") != std::string::npos
                         : controllers.empty() && strncmp(line, "0:", 2) == 0;
        if (!match) continue;
        *group = second + 1;
        while (!group->empty() && (group->back() == '\n' || group->back() == '/')) group->pop_back();
        found = true;
    }
    fclose(file);
    return found;
}

// The smallest of `file`'s limits from the group up to the mount's root (in a container the
// root is the container's own group, and the path may not exist below it).
bool groupLimit(const std::string& mount, const std::string& group, const char* file, uint64_t* value) {
    bool any = false;
    std::string path = group;
    for (;;) {
        uint64_t v;
        if (readLimit(mount + path + "/" + file, &v) && (!any || v < *value)) {
            *value = v;
            any = true;
        }
        if (path.empty()) return any;
        path = path.substr(0, path.find_last_of('/'));
    }
}

void lower(uint64_t value, const char* why, uint64_t* least, std::string* limit) {
    if (value < *least) {
        *least = value;
        *limit = why;
    }
}

}  // namespace

void setControlGroupRootForTests(const std::string& root) { groupRoot = root; }

uint64_t systemMemoryAvailable(std::string* limit) {
    uint64_t least = UINT64_MAX;
    *limit = "nothing limits it";
    uint64_t swap = 0;
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        swap = (uint64_t)info.totalswap * info.mem_unit;
        lower((uint64_t)info.totalram * info.mem_unit + swap, "physical memory and swap", &least, limit);
    }
    std::string group;
    uint64_t v, s;
    const std::string mount = groupRoot + "/sys/fs/cgroup";
    if (ownGroup("", &group) && groupLimit(mount, group, "memory.max", &v)) {
        // memory.swap.max adds swap, as far as there is any.
        if (!groupLimit(mount, group, "memory.swap.max", &s) || s > swap) s = swap;
        lower(v + s, "the control group's memory.max", &least, limit);
    }
    if (ownGroup("memory", &group)) {
        if (groupLimit(mount + "/memory", group, "memory.memsw.limit_in_bytes", &v))
            lower(v, "the control group's memory.memsw.limit_in_bytes", &least, limit);
        else if (groupLimit(mount + "/memory", group, "memory.limit_in_bytes", &v))
            lower(v + swap, "the control group's memory.limit_in_bytes", &least, limit);
    }
    // What the process holds already counts against its resource limits.
    uint64_t pageSize = (uint64_t)sysconf(_SC_PAGESIZE);
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm) {
        if (fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &library, &data) != 6)
            size = data = 0;
        fclose(statm);
    }
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        uint64_t used = size * pageSize;
        lower((uint64_t)r.rlim_cur > used ? (uint64_t)r.rlim_cur - used : 0, "its address-space limit, ulimit -v",
              &least, limit);
    }
    if (getrlimit(RLIMIT_DATA, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        uint64_t used = data * pageSize;
        lower((uint64_t)r.rlim_cur > used ? (uint64_t)r.rlim_cur - used : 0, "its data-size limit, ulimit -d", &least,
              limit);
    }
    return least;
}

}  // namespace cli
