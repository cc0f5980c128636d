#include "ui/terminal/reference.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace velk {

namespace {

// The copy next to a build (build/velk, docs/ beside it), the installed
// copy relative to the program (bin/velk, share/doc/velk/), the installed
// copy where the build was configured to go, and the source tree's.
std::vector<std::string> candidate_paths() {
    std::vector<std::string> paths;
    char exe[4096];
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

bool read_reference(std::vector<std::string>& lines) {
    for (const std::string& path : candidate_paths()) {
        std::ifstream in(path);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return true;
    }
    return false;
}

// The names a heading such as "plus, +" or "zerop, plusp, minusp" or
// "add1, ++ and sub1, --" stands for.
bool heading_names(const std::string& heading, const std::string& name) {
    std::string text = heading;
    for (std::size_t at; (at = text.find(" and ")) != std::string::npos;) text.replace(at, 5, ", ");
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string::npos && part.substr(a, b - a + 1) == name) return true;
    }
    return false;
}

}  // namespace

std::string reference_entry(const std::string& name) {
    std::vector<std::string> lines;
    if (!read_reference(lines)) return "";
    std::size_t first = 0;
    while (first < lines.size() && lines[first] != "# Built-ins") first++;
    // Sections: [start, end) from one "### " heading to the next heading.
    std::vector<std::pair<std::size_t, std::size_t>> sections;
    for (std::size_t i = first; i < lines.size(); i++) {
        if (lines[i].rfind("#", 0) != 0) continue;
        if (!sections.empty() && sections.back().second == 0) sections.back().second = i;
        if (lines[i].rfind("### ", 0) == 0) sections.push_back({i, 0});
    }
    if (!sections.empty() && sections.back().second == 0) sections.back().second = lines.size();
    auto text_of = [&lines](std::pair<std::size_t, std::size_t> s) {
        while (s.second > s.first + 1 && lines[s.second - 1].empty()) s.second--;
        std::string out;
        for (std::size_t i = s.first; i < s.second; i++) out += lines[i] + "\n";
        return out;
    };
    for (const auto& s : sections) {
        if (heading_names(lines[s.first].substr(4), name)) return text_of(s);
    }
    // A name listed in the prose of a section that covers several.
    const std::string quoted = "`" + name + "`", called = "`(" + name + " ", alone = "`(" + name + ")`";
    for (const auto& s : sections) {
        for (std::size_t i = s.first + 1; i < s.second && lines[i].rfind("```", 0) != 0; i++) {
            const std::string& l = lines[i];
            if (l.find(quoted) != std::string::npos || l.find(called) != std::string::npos ||
                l.find(alone) != std::string::npos)
                return text_of(s);
        }
    }
    return "";
}

std::string reference_places() {
    std::string out;
    for (const std::string& p : candidate_paths()) out += "  " + p + "\n";
    return out;
}

}  // namespace velk
