/*
 * Lists the paths where the reference may lie, from the running program's own place and from
 * build-time settings, and splits an entry's heading into names. Neither function opens a file;
 * callers try the paths in order.
 */
#include "ui/reference_file.h"

#include <unistd.h>

#include <sstream>

namespace velk {

std::vector<std::string> reference_candidates() {
    std::vector<std::string> paths;
    char exe[4096];
    // readlink writes no terminator, so `n` gives the length; on failure only the configured paths
    // remain.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, n);
        dir = dir.substr(0, dir.rfind('/'));
        paths.push_back(dir + "/../docs/reference.md");
        paths.push_back(dir + "/../" VELK_DOCDIR "/reference.md");
    }
    paths.push_back(VELK_FULL_DOCDIR "/reference.md");
    paths.push_back(VELK_SOURCE_DIR "/docs/reference.md");
    return paths;
}

std::vector<std::string> heading_names(const std::string& heading) {
    std::string text = heading;
    // "add1, ++ and sub1, --" becomes "add1, ++, sub1, --", which splits into four names.
    for (std::size_t at; (at = text.find(" and ")) != std::string::npos;) text.replace(at, 5, ", ");
    std::stringstream parts(text);
    std::vector<std::string> names;
    for (std::string part; std::getline(parts, part, ',');) {
        std::size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string::npos) names.push_back(part.substr(a, b - a + 1));
    }
    return names;
}

}  // namespace velk
