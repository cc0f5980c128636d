// The terminal front end: the console on standard input and output.
#pragma once

namespace velk {

// Sets the console operations to the terminal's.
void use_terminal_console();
// True when standard input is a terminal (no echo of lines read).
bool terminal_is_interactive();
// Writes what the terminal keeps (the history) at the end of the program.
void stop_terminal_console();
// Flushes standard output: the status to end with is `normal`, or 1 when
// output could not be written or input could not be read (each said once
// on standard error).
int output_exit_status(int normal);

}  // namespace velk
