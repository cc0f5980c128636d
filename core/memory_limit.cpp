#include "core/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace velk {

namespace {

// Room left for the stacks, the C++ containers of the reader and the front
// ends, and the allocator's own bookkeeping.
constexpr std::size_t MARGIN = 32u << 20;

// A limit read as 64 bits, as a size; where a size_t is 32 bits, one beyond
// it limits nothing the process can take.
std::size_t size_of_limit(unsigned long long n) { return n > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(n); }

std::size_t read_number_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return SIZE_MAX;
    char text[64] = {};
    bool got = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!got || std::strncmp(text, "max", 3) == 0) return SIZE_MAX;
    unsigned long long n = 0;
    if (std::sscanf(text, "%llu", &n) != 1) return SIZE_MAX;
    return size_of_limit(n);
}

// The tightest limit on the cgroup's path and its ancestors, under either
// hierarchy: "0::/path" (v2, memory.max) or "N:memory:/path" (v1,
// memory.limit_in_bytes, where "unlimited" is a huge number).
std::size_t cgroup_limit() {
    std::FILE* f = std::fopen("/proc/self/cgroup", "r");
    if (!f) return SIZE_MAX;
    std::size_t limit = SIZE_MAX;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        std::string entry(line);
        if (!entry.empty() && entry.back() == '\n') entry.pop_back();
        std::size_t first = entry.find(':'), second = entry.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        std::string controllers = entry.substr(first + 1, second - first - 1);
        std::string path = entry.substr(second + 1);
        std::string base, file;
        if (controllers.empty()) {
            base = "/sys/fs/cgroup";
            file = "/memory.max";
        } else if (controllers == "memory" || controllers.find("memory,") != std::string::npos ||
                   controllers.find(",memory") != std::string::npos) {
            base = "/sys/fs/cgroup/memory";
            file = "/memory.limit_in_bytes";
        } else {
            continue;
        }
        for (;;) {
            limit = std::min(limit, read_number_file(base + path + file));
            if (path.empty() || path == "/") break;
            path.resize(path.rfind('/'));
        }
        limit = std::min(limit, read_number_file(base + file));
    }
    std::fclose(f);
    return limit;
}

std::size_t rlimit_of(int resource) {
    rlimit r;
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return size_of_limit(r.rlim_cur);
}

// What the process holds already: its address space for the address-space
// limit, its resident pages for the others.
void current_use(std::size_t& virtual_bytes, std::size_t& resident_bytes) {
    virtual_bytes = resident_bytes = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return;
    unsigned long size = 0, resident = 0;
    if (std::fscanf(f, "%lu %lu", &size, &resident) == 2) {
        auto page = static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
        virtual_bytes = size * page;
        resident_bytes = resident * page;
    }
    std::fclose(f);
}

std::size_t less_used(std::size_t limit, std::size_t used) {
    if (limit == SIZE_MAX) return SIZE_MAX;
    return limit > used + MARGIN ? limit - used - MARGIN : 0;
}

}  // namespace

std::size_t block_memory_budget(std::size_t taken) {
    static std::size_t budget = [taken] {
        std::size_t virtual_bytes, resident_bytes;
        current_use(virtual_bytes, resident_bytes);
        std::size_t b = less_used(rlimit_of(RLIMIT_AS), virtual_bytes);
        b = std::min(b, less_used(rlimit_of(RLIMIT_DATA), resident_bytes));
        b = std::min(b, less_used(cgroup_limit(), resident_bytes));
        long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && page > 0)
            b = std::min(b, less_used(size_of_limit(static_cast<unsigned long long>(pages) *
                                                    static_cast<unsigned long long>(page)),
                                      resident_bytes));
        // The use measured holds the blocks taken so far, which the caller
        // counts against the budget again.
        return b == SIZE_MAX || b > SIZE_MAX - taken ? SIZE_MAX : b + taken;
    }();
    return budget;
}

}  // namespace velk
