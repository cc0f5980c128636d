// The waits in the browser: events are the page's records on the channel.
// Before a wait blocks, the windows' pending repaints go to the page.

#include "platform/platform.h"

#include "web/platform/channel.h"
#include "web/platform/window_events.h"

namespace velk::platform {

namespace {

EventFeed event_feed = nullptr;

}  // namespace

// The page is always there to send events.
bool events_can_come() { return true; }

void handle_pending_events() {
    web::service_channel(0);
    web::flush_windows();
}

bool wait_for_event() {
    web::flush_windows();
    if (event_feed) {
        web::service_channel(0);
        if (event_feed()) return true;
        event_feed = nullptr;
        return false;
    }
    web::service_channel(-1);
    web::flush_windows();
    return true;
}

void set_event_feed(EventFeed feed) { event_feed = feed; }

void wait_for_readable(int) { wait_for_event(); }

}  // namespace velk::platform
