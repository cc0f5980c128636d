// Line editing for a person at a terminal: libedit, with history kept
// across runs, completion of symbol names and file names, and a help key.
#pragma once

#include <string>

namespace velk {

enum class EditResult {
    LINE,         // a line was entered
    END,          // Ctrl-D on an empty line
    INTERRUPTED,  // Ctrl-C: the line being typed was dropped
    CLOSED,       // a signal asked the program to end
};

// Starts the editor (reads the history file). `wait_for_input` returns once
// standard input is readable, handling other events meanwhile. False, with
// a message, when libedit cannot be loaded: lines are then read plainly.
bool line_editor_start(void (*wait_for_input)());
// Reads one line; the editor draws `prompt` at the start of the current
// screen line (which already shows it) and redraws it as the line changes.
// Bytes typed or pasted ahead stay queued for the following reads, so a
// pasted text arrives as the lines it holds.
EditResult line_editor_read(const std::string& prompt, std::string& line);
// Writes the history back (bounded in size).
void line_editor_stop();

}  // namespace velk
