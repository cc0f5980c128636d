// The history of typed lines shared by both front ends, one line per entry.
#pragma once

#include <string>
#include <vector>

namespace velk {

constexpr int HISTORY_LINES = 1000;

// $XDG_STATE_HOME/velk/history, else ~/.local/state/velk/history; empty
// when neither can be named.
std::string history_path();
// Creates the directories of path (mode 0700); false with errno set.
bool make_parent_directories(const std::string& path);
// The last HISTORY_LINES entries of the file, oldest first (none when it
// cannot be read).
std::vector<std::string> read_history_lines(const std::string& path);
// Appends one entry; false when the file cannot be written.
bool append_history_line(const std::string& path, const std::string& line);

}  // namespace velk
