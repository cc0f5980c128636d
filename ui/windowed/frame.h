// Start-up and shutdown of the windowed front end.
#pragma once

class QIcon;

namespace velk {

struct TopLevelOptions;

// The program's own icon, for every window.
QIcon velk_icon();
// The text window first, then the top level inside it; at the end the
// input line, the text window and the graphic windows close in that order.
// Answers the program's exit code.
int run_windowed(const TopLevelOptions* options);
// Makes the text window and its input line the console.
void use_windowed_console();
// The end of the windowed session: closes what is still open, in order.
void close_windowed_session();

}  // namespace velk
