/*
 * Finds the Markdown language reference on disk and picks single entries or the index of built-ins
 * out of it. Both lookups go through read_lines, which takes the first readable path and loads the
 * whole text. Nothing but the compiled patterns is kept between calls, so each lookup sees the
 * reference as it is at that moment. An entry is searched for by the headings of the sections
 * first and by the names inside their prose second.
 */
#include "ui/reference_file.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace velk {

namespace {

// Appends to lines without clearing them. False means that no candidate could be opened; an empty
// reference answers true with no lines.
bool read_lines(std::vector<std::string>& lines) {
    std::string path = reference_path();
    if (path.empty()) return false;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

// The names that lead a clause of a section's prose: "`a`, `b` and `c`:"
// at the start of a paragraph or after a sentence.
std::vector<std::string> lead_names(const std::string& prose) {
    // Group 1 is an unbroken run of backquoted names that starts a clause and ends at a colon.
    // "`numberp`, `stringp`: t for" yields both names, while "`a` is `b`: x" yields none, as the
    // run breaks after `a` and `b` does not start a clause.
    static const std::regex lead(R"((?:^|\. )((?:`[^`\s]+`(?:,? and |, )?)+):)");
    static const std::regex name("`([^`\\s]+)`");
    std::vector<std::string> names;
    for (std::sregex_iterator m(prose.begin(), prose.end(), lead), end; m != end; ++m) {
        // The inner iterators point into the string they walk, so the group is copied into a
        // variable that outlives them.
        std::string group = (*m)[1];
        for (std::sregex_iterator n(group.begin(), group.end(), name); n != end; ++n) names.push_back((*n)[1]);
    }
    return names;
}

}  // namespace

std::vector<std::string> reference_candidates() {
    std::vector<std::string> paths;
    char exe[4096];
    // readlink writes no terminator, so the length n delimits the path. For /opt/bin/velk the
    // candidates are /opt/bin/docs/reference.md and /opt/bin/../share/velk/reference.md. When the
    // link cannot be read there are no candidates at all.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, n);
        dir = dir.substr(0, dir.rfind('/'));
        paths.push_back(dir + "/docs/reference.md");
        paths.push_back(dir + "/../share/velk/reference.md");
    }
    return paths;
}

std::string reference_path() {
    for (const std::string& path : reference_candidates())
        if (std::ifstream(path)) return path;
    return "";
}

std::vector<std::string> heading_names(const std::string& heading) {
    std::string text = heading;
    // Turns "add1, ++ and sub1, --" into "add1, ++, sub1, --", so that splitting at commas gives
    // four names. Each replacement shortens the text, so the loop ends.
    for (std::size_t at; (at = text.find(" and ")) != std::string::npos;) text.replace(at, 5, ", ");
    std::stringstream parts(text);
    std::vector<std::string> names;
    for (std::string part; std::getline(parts, part, ',');) {
        std::size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a != std::string::npos) names.push_back(part.substr(a, b - a + 1));
    }
    return names;
}

std::string reference_entry(const std::string& name) {
    std::vector<std::string> lines;
    if (name.empty() || !read_lines(lines)) return "";
    // Without this heading first reaches the end and no section is found.
    std::size_t first = 0;
    while (first < lines.size() && lines[first] != "# Built-ins") first++;
    // Sections: [start, end) from one "### " heading to the next heading.
    std::vector<std::pair<std::size_t, std::size_t>> sections;
    bool in_code = false;
    for (std::size_t i = first; i < lines.size(); i++) {
        // Inside a fenced block a line starting with # is code and must not end the section.
        if (lines[i].rfind("```", 0) == 0) in_code = !in_code;
        if (in_code || lines[i].rfind("#", 0) != 0) continue;
        // An end of 0 marks a section still open; a real end is always past its start. A heading
        // of any level closes it, but only "### " opens a new one.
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
    // All headings are tried before any prose, so a section headed by the name wins over an
    // earlier one that merely leads a clause with it.
    for (const auto& s : sections) {
        for (const std::string& n : heading_names(lines[s.first].substr(4)))
            if (n == name) return text_of(s);
    }
    for (const auto& s : sections) {
        std::string prose;
        bool code = false;
        for (std::size_t i = s.first + 1; i < s.second; i++) {
            if (lines[i].rfind("```", 0) == 0) code = !code;
            if (code || lines[i].rfind("```", 0) == 0) continue;
            // Joins the lines of a paragraph with spaces and turns an empty line into a newline,
            // so that getline below yields whole paragraphs and a list of names wrapped over two
            // lines still matches.
            prose += (lines[i].empty() ? "\n" : lines[i] + " ");
        }
        std::stringstream paragraphs(prose);
        for (std::string paragraph; std::getline(paragraphs, paragraph);)
            for (const std::string& n : lead_names(paragraph))
                if (n == name) return text_of(s);
    }
    return "";
}

std::vector<IndexRow> reference_index() {
    std::vector<std::string> lines;
    std::vector<IndexRow> rows;
    if (!read_lines(lines)) return rows;
    // Matches whole lines such as "| [`car`](#car) | `(car x)` | text |"; all other lines are
    // skipped.
    static const std::regex row(R"(^\| \[`(.+?)`\]\(#[^)]*\) \| `(.*?)` \| (.*) \|$)");
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        auto unescape = [](std::string s) {
            // A bar inside a table cell is written as \| to keep it from ending the cell.
            for (std::size_t at; (at = s.find("\\|")) != std::string::npos;) s.replace(at, 2, "|");
            return s;
        };
        rows.push_back({unescape(m[1]), unescape(m[2]), unescape(m[3])});
    }
    return rows;
}

}  // namespace velk
