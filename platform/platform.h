// Qt start-up and the event waits the interpreter's loops run. One thread:
// events are handled only inside these calls.
#pragma once

#include <QString>
#include <cstddef>

class QSocketNotifier;
class QWidget;

namespace velk::platform {

// Starts Qt once: the offscreen platform when no display is named, falling
// back to it when the named display cannot be reached. False, with a
// one-line reason, when Qt cannot start.
bool start_qt(char* why, int why_size);
bool qt_started();
// Closes every remaining top-level window and ends Qt.
void stop_qt();

// True when a user can send events: a real display, or a test's feed.
bool events_can_come();

// Handles what is pending and returns without blocking.
void handle_pending_events();

// Waits for the next event and handles it; answers false at once, having
// handled what was pending, when no event can come.
bool wait_for_event();

// Tests stand in for the user: each wait calls the feed instead of
// blocking, which delivers the next scripted event and answers false when
// the script is over. Null restores the real waits.
using EventFeed = bool (*)();
void set_event_feed(EventFeed feed);

// Returns once fd is readable (or at its end), or when Ctrl-C was pressed,
// handling events meanwhile.
void wait_for_readable(int fd);

// The text of a byte string: UTF-8 when it is valid UTF-8 (a sequence cut
// off at the end is dropped), else Shift-JIS.
QString decode_bytes(const char* bytes, std::size_t length);
// The text of Shift-JIS bytes (Latin-1 where the codec is missing). A
// half-width katakana byte alone is one, although it would start UTF-8.
QString decode_shift_jis(const char* bytes, std::size_t length);

// The window new windows open beside (the text window); null for the
// window manager's choice.
void set_window_anchor(QWidget* anchor);
QWidget* window_anchor();

// Fires after each Ctrl-C (null when Ctrl-C is not caught): local event
// loops connect to it so that the interrupt ends their wait.
QSocketNotifier* interrupt_notifier();

}  // namespace velk::platform
