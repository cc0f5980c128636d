// The input line: a borderless one-line field directly below the text
// window, where every console line is typed. It stays on screen for the
// whole session; a line is taken only while the reader waits for one.
#pragma once

class QWidget;
class QLineEdit;
class QKeyEvent;

namespace velk {

// Set while the reader waits for a line in the input line.
extern bool input_dialog_open;

void create_input_line();
QWidget* input_line_window();
QLineEdit* input_line_field();
// Moves the input line under the text window, keeping its height.
void place_input_line();
// Hidden while the text window is minimized; a closed line stays closed.
void show_input_line(bool visible);
// Gives the keyboard focus to the input line.
void focus_input_line();
// The same at a console read, unless another program's window has the
// focus: then the line gets it back when the user returns.
void focus_input_line_if_ours();
// The console's own keys, wherever they are typed in the text window or
// the input line: Ctrl-C (copy when idle with a selection, else stop),
// Ctrl-Break, the transcript's scrolling keys and the menus' mnemonics.
// True when the key was one of them.
bool console_key(QKeyEvent* event);
// The console's line source: waits, handling every window's events, until
// a line is entered, a composed line is taken, or the input line closes.
void run_input_line();
// Takes the line already in line_buffer as the console line (the Open File
// command composes one); false when no line is awaited.
bool take_composed_line();
// Lines entered while busy and not yet read are dropped (a new session).
void forget_typed_ahead();
// As closing it: a pending read gets "(bye)" and the program stops.
void close_input_line();

}  // namespace velk
