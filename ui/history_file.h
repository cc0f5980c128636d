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
// The most of a history file's end that is read: many times what
// HISTORY_LINES lines of typed text take, so that a huge file costs no
// more than that.
constexpr std::size_t HISTORY_READ_MAX = 1 << 20;

// The last HISTORY_LINES entries of the file, oldest first, from at most
// its last HISTORY_READ_MAX bytes; none when it cannot be read. A file
// that is there but is not a regular file (a FIFO, a device) is not read:
// `problem` then says so.
std::vector<std::string> read_history_lines(const std::string& path, std::string* problem = nullptr);
// Appends one entry to a regular file; false when it cannot be written.
bool append_history_line(const std::string& path, const std::string& line);
// Cuts the file to its last HISTORY_LINES entries. The new file is renamed
// over the old one, so that a reader sees one or the other whole; a
// symbolic link is followed, so that it stays a link to the trimmed file.
void trim_history_file(const std::string& path);

}  // namespace velk
