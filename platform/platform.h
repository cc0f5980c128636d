// The event waits the interpreter's loops run. One thread: events are
// handled only inside these calls. Each front end's platform layer
// implements them (Qt's event loop on the desktop).
#pragma once

namespace velk::platform {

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

}  // namespace velk::platform
