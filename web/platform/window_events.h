// The graphic windows' side of the channel: events the page sends for
// them, and the repaints the worker owes the page.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace velk::web {

// One event: the window's id (from its 'open' message), the kind (a
// platform::Event) and four arguments: x, y, buttons for the mouse; the
// request and the thumb position for a scroll; the new outer size for a
// resize.
void deliver_window_event(const std::int32_t* six);

// Sends the page every repaint still pending. The waits call it before
// they block, so that what was drawn is seen while the program waits.
void flush_windows();

// The id the page knows a window by.
int page_window_id(const platform::Window* w);
// Sends the page the whole drawing surface of the window with that id, as
// --save-graphics writes it, however much of it the window shows.
void post_window_picture(std::int32_t id);

}  // namespace velk::web
