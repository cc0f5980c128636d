/*
 * Finds, reads and extends the file of typed lines. An empty path from history_path means there is
 * no place for it: reading then gives no lines and appending returns false.
 */
#include "ui/history_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velk {

std::string history_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // A relative XDG_STATE_HOME is ignored and HOME is tried instead.
    if (state && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.local/state";
    } else {
        return "";
    }
    return base + "/velk/history";
}

bool make_parent_directories(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/'));
    // Starting at 1 skips the leading slash: for /a/b the calls make /a, then /a/b.
    for (std::size_t i = 1; i <= dir.size(); i++) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

std::vector<std::string> read_history_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!f) return lines;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
    }
    // A last line without a line feed still counts.
    if (!line.empty()) lines.push_back(line);
    std::fclose(f);
    // With 1200 lines the oldest 200 go.
    if (lines.size() > static_cast<std::size_t>(HISTORY_LINES)) lines.erase(lines.begin(), lines.end() - HISTORY_LINES);
    return lines;
}

bool append_history_line(const std::string& path, const std::string& line) {
    // A line feed inside an entry would read back as two entries.
    if (path.empty() || line.empty() || line.find('\n') != std::string::npos) return false;
    if (!make_parent_directories(path)) return false;
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    bool ok = std::fputs(line.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
    // The file is closed even after a failed write, and buffered output can still fail here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace velk
