// Top-level windows with a drawing area and optional scroll bars (range 0
// to 100), reporting what happens to them as events to a handler, the
// way the window handlers of the interpreter's windows expect.
#pragma once

#include "platform/surface.h"

namespace velk::platform {

struct Window;

enum class Event {
    Created,           // sent by create_window before it returns
    Resized,           // the drawing area's size changed
    Repaint,           // the handler may call paint_surface
    HorizontalScroll,  // request and pos
    VerticalScroll,
    CloseRequested,  // the window stays until destroy_window
    PointerMoved,    // x, y, buttons
    LeftPressed,     // x, y
    LeftReleased,
    RightPressed,
    RightReleased,
    LeftDoubleClicked,
    RightDoubleClicked,
    Other,  // activation, the pointer entering, showing
};

// Button flags of a mouse event.
constexpr int LEFT_BUTTON = 1;
constexpr int RIGHT_BUTTON = 2;

// Scroll requests: a line or a page either way, the thumb dragged or let
// go at a position, either end, the end of a scroll.
enum ScrollRequest {
    SCROLL_LINE_UP = 0,
    SCROLL_LINE_DOWN = 1,
    SCROLL_PAGE_UP = 2,
    SCROLL_PAGE_DOWN = 3,
    SCROLL_THUMB_RELEASED = 4,
    SCROLL_THUMB_DRAGGED = 5,
    SCROLL_TO_START = 6,
    SCROLL_TO_END = 7,
    SCROLL_ENDED = 8,
};

struct WindowEvent {
    Event type;
    int x = 0, y = 0;  // mouse position in the drawing area
    int buttons = 0;   // LEFT_BUTTON and RIGHT_BUTTON
    int request = 0;   // scroll request
    int pos = 0;       // thumb position 0..100
    // A Repaint that only shows what was drawn: drawing into a window sends
    // it no message, so the window does not become the current one.
    bool drawn_only = false;
};

using EventHandler = void (*)(Window* window, const WindowEvent& event);

struct WindowStyle {
    bool sizable;
    bool hscroll;
    bool vscroll;
};

// A hidden window of outer size width x height with a title, a caption and
// no close, minimize or maximize box; the class names the kind of window
// for tests and style sheets.
Window* create_window(const char* class_name, const char* title, int width, int height, WindowStyle style,
                      EventHandler proc);
void show_window(Window* w);
// Before it is first shown: the window goes to the right of the anchor
// window, each further slot cascading down and right, kept on its screen.
void place_beside_anchor(Window* w, int slot);
// Hides the window at once and frees it; no event reaches the handler
// from it afterwards.
void destroy_window(Window* w);
// Asks the window to close, as its frame would.
void request_close(Window* w);
void client_size(const Window* w, int* width, int* height);
// New outer size, the top-left corner staying in place.
void resize_window(Window* w, int width, int height);
// Repaints the whole drawing area when events are next handled.
void invalidate(Window* w);
// Repaints the part of the drawing area at once.
void repaint_now(Window* w, Rect area);
void set_scroll_pos(Window* w, bool vertical, int pos);
int scroll_pos(const Window* w, bool vertical);
// Inside a Repaint event: copies width x height of the surface from
// (sx, sy) to the drawing area's corner; the rest stays white.
void paint_surface(Window* w, const Surface* s, int sx, int sy, int width, int height);

}  // namespace velk::platform
