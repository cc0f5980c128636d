/*
 * Finds the help text of a name by reading the first reference file that opens, cutting its
 * built-ins part into sections and searching those. The file is read afresh on each lookup, so no
 * state is kept between calls.
 */
#include "ui/terminal/reference.h"

#include <fstream>
#include <vector>

#include "ui/reference_file.h"

namespace velk {

namespace {

bool read_reference(std::vector<std::string>& lines) {
    for (const std::string& path : reference_candidates()) {
        std::ifstream in(path);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return true;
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
        // An end of 0 marks a section still open; a real end is always past its heading and so
        // never 0.
        if (!sections.empty() && sections.back().second == 0) sections.back().second = i;
        if (lines[i].rfind("### ", 0) == 0) sections.push_back({i, 0});
    }
    if (!sections.empty() && sections.back().second == 0) sections.back().second = lines.size();
    // Drops blank lines at the end but always keeps the heading.
    auto text_of = [&lines](std::pair<std::size_t, std::size_t> s) {
        while (s.second > s.first + 1 && lines[s.second - 1].empty()) s.second--;
        std::string out;
        for (std::size_t i = s.first; i < s.second; i++) out += lines[i] + "\n";
        return out;
    };
    // Headings of all sections are tried before any prose, so a passing mention cannot hide a
    // name's own entry.
    for (const auto& s : sections) {
        for (const std::string& n : heading_names(lines[s.first].substr(4)))
            if (n == name) return text_of(s);
    }
    // A name listed in the prose of a section that covers several.
    const std::string quoted = "`" + name + "`", called = "`(" + name + " ", alone = "`(" + name + ")`";
    // For car, the prose must hold `car`, `(car)` or the start of a call such as `(car x)`; the
    // backquote and the delimiter after the name keep cart from matching. The search stops at a
    // section's first code block.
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
    for (const std::string& p : reference_candidates()) out += "  " + p + "\n";
    return out;
}

}  // namespace velk
