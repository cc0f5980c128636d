// While the interpreter computes, the windows stay alive: a timer marks a
// poll due every few tens of milliseconds, and the evaluator's next safe
// point handles the pending window events. Only what cannot reach the
// evaluator happens then: repaints, the window manager's questions, typing
// into the input line (lines entered are queued), the graphic windows'
// messages, and the ways to stop (Ctrl-C, Ctrl-Break, File > Stop).
#pragma once

namespace velk {

constexpr int BUSY_POLL_MS = 50;

// Installs the poll at the safe points; the timer runs only while busy.
void start_busy_polling();
void stop_busy_polling();
// The interpreter starts or stops computing (the input line brackets each
// wait for a line with these).
void busy_begin();
void busy_end();
bool interpreter_busy();
// A computation that has lasted this many polls shows the busy cursor over
// the console (the text window and the input line) until it ends; a quick
// line does not make the cursor flicker.
constexpr int BUSY_CURSOR_POLLS = 6;
bool busy_cursor_shown();
// The user asked to stop the computation.
void request_stop();

}  // namespace velk
