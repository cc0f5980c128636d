// The terminal front end: the console on standard input and output.
#pragma once

namespace velk {

// Sets the console operations to the terminal's.
void use_terminal_console();
// True when standard input is a terminal (no echo of lines read).
bool terminal_is_interactive();
// Writes what the terminal keeps (the history) at the end of the program.
void stop_terminal_console();

}  // namespace velk
