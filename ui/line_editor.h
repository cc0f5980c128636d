// Line editing for a person at a terminal: GNU readline with history kept
// across runs and completion of symbol names and file names.
#pragma once

#include <string>

namespace velk {

// Starts the editor (reads the history file). `wait_for_input` returns once
// standard input is readable, handling other events meanwhile.
void line_editor_start(void (*wait_for_input)());
// Reads one line with the prompt shown by the editor; false at end of input.
// A Ctrl-C while the line is typed discards it and starts a fresh one.
bool line_editor_read(const std::string& prompt, std::string& line);
// Writes the history back (bounded in size).
void line_editor_stop();

}  // namespace velk
