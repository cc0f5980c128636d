// The waits of the interpreter's loops in the browser: the page's events
// arrive through the channel, so a wait is a wait on it.

#include "platform/platform.h"

#include "core/interrupt.h"
#include "web/platform/channel.h"
#include "web/platform/window_events.h"

namespace velk::platform {

namespace {

EventFeed feed = nullptr;

}  // namespace

// The page is there for as long as the worker runs.
bool events_can_come() { return true; }

void handle_pending_events() {
    if (feed) return;
    web::service_channel(0);
    web::flush_windows();
}

// Also ends when the interrupt button is pressed (its record wakes the
// wait), so that the caller's safe point sees the request.
bool wait_for_event() {
    if (feed) return feed();
    web::flush_windows();
    while (!web::service_channel(-1)) {
    }
    web::flush_windows();
    // The safe points look at the button only every few thousand steps; a
    // wait for a click takes one step per event.
    if (web::take_interrupt_press()) interrupt_requested = INTERRUPT_REQUESTED;
    return true;
}

void set_event_feed(EventFeed f) { feed = f; }

// There is no descriptor to wait for in the browser; the console's reads
// never come here.
void wait_for_readable(int) { handle_pending_events(); }

}  // namespace velk::platform
