// Top-level windows with a drawing area and optional scroll bars (range 0
// to 100), reporting what happens to them as messages to a procedure, the
// way the window procedures of the interpreter's windows expect.
#pragma once

#include "platform/surface.h"

namespace velk::platform {

struct Window;

enum class Msg {
    Create,       // sent by create_window before it returns
    Size,         // the drawing area's size changed
    Paint,        // the procedure may call paint_surface
    HScroll,      // request and pos
    VScroll,
    Close,        // a close request; the window stays until destroy_window
    MouseMove,    // x, y, buttons
    LButtonDown,  // x, y
    LButtonUp,
    RButtonDown,
    RButtonUp,
    LButtonDblClk,
    RButtonDblClk,
    Other,  // activation, the pointer entering, showing
};

// Button flags of a mouse message.
constexpr int MK_LBUTTON = 1;
constexpr int MK_RBUTTON = 2;

// Scroll requests.
enum ScrollRequest { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                     SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8 };

struct Message {
    Msg type;
    int x = 0, y = 0;  // mouse position in the drawing area
    int buttons = 0;   // MK_ flags
    int request = 0;   // scroll request
    int pos = 0;       // thumb position 0..100
};

using WindowProc = void (*)(Window* window, const Message& message);

struct WindowStyle {
    bool sizable;
    bool hscroll;
    bool vscroll;
};

// A hidden window of outer size width x height with a title, a caption and
// no close, minimize or maximize box.
Window* create_window(const char* title, int width, int height, WindowStyle style, WindowProc proc);
void show_window(Window* w);
// Before it is first shown: the window goes to the right of the anchor
// window, each further slot cascading down and right, kept on its screen.
void place_beside_anchor(Window* w, int slot);
// Hides the window at once and frees it; no message reaches the procedure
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
// Inside a Paint message: copies width x height of the surface from
// (sx, sy) to the drawing area's corner; the rest stays white.
void paint_surface(Window* w, const Surface* s, int sx, int sy, int width, int height);

}  // namespace velk::platform

class QWidget;
class QScrollBar;

namespace velk::platform {

// For tests and the screen check: the widgets behind a window (the scroll
// bar is null when the window has none).
QWidget* drawing_area(Window* w);
QWidget* top_level_widget(Window* w);
QScrollBar* scroll_bar(Window* w, bool vertical);

}  // namespace velk::platform
