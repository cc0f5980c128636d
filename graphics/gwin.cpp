/*
 * Keeps the fixed table of graphic windows and turns platform events into changes of its records.
 * Window events such as resizing, painting, scrolling and closing act as soon as
 * handle_graphic_window_event gets them. Mouse events are only queued there, and reach a record
 * when take_mouse_message takes them, one per call and oldest first. Both paths set
 * current_graphic, the number the mouse built-ins report. A record is reused after its window
 * closes, so creation has to renew what the earlier window left behind.
 */
#include "graphics/gwin.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace velk {

GraphicWindow graphic_windows[GRAPHIC_WINDOWS];
// The window whose event was last handled or whose mouse message was last taken. Closing a window
// does not reset it, so it can name a closed record.
int current_graphic = -1;
// Set only while platform::create_window runs, when events may arrive before the new handle is
// stored in the record.
int creating_window = -1;

namespace {

std::string save_dir;
// Raised before the write is tried, so a failed write still uses up its number.
int saved_count = 0;

struct MouseMessage {
    int window;
    platform::WindowEvent event;
};
// A ring: `mouse_first` is the oldest, `mouse_count` how many are kept.
MouseMessage mouse_queue[MOUSE_QUEUE_MAX];
int mouse_first = 0, mouse_count = 0;

// During creation the handle is not compared at all, since the record does not hold it yet.
// Otherwise only open records match, so events of a closed window find none and are dropped.
GraphicWindow* record_of(platform::Window* window) {
    if (creating_window != -1) return &graphic_windows[creating_window];
    for (GraphicWindow& g : graphic_windows)
        if (g.open && g.window == window) return &g;
    return nullptr;
}

int number_of(const GraphicWindow& g) { return static_cast<int>(&g - graphic_windows); }

bool is_mouse_event(platform::Event type) {
    using platform::Event;
    switch (type) {
    case Event::PointerMoved:
    case Event::LeftPressed:
    case Event::LeftReleased:
    case Event::RightPressed:
    case Event::RightReleased:
    case Event::LeftDoubleClicked:
    case Event::RightDoubleClicked: return true;
    default: return false;
    }
}

// Counts from the oldest message, wrapping at the end of the array. With i equal to mouse_count it
// names the first free slot, provided the ring is not full.
MouseMessage& kept_at(int i) { return mouse_queue[(mouse_first + i) % MOUSE_QUEUE_MAX]; }

// A full queue drops the newest: hundreds of clicks nobody took.
void keep_mouse_message(int window, const platform::WindowEvent& m) {
    // Successive moves in one window with the same buttons collapse into the latest, so moving the
    // mouse does not fill the ring. A press, a release or a change of buttons in between starts a
    // new entry, which keeps clicks and drags in order.
    if (m.type == platform::Event::PointerMoved && mouse_count > 0) {
        MouseMessage& last = kept_at(mouse_count - 1);
        if (last.window == window && last.event.type == m.type && last.event.buttons == m.buttons) {
            last.event = m;
            return;
        }
    }
    if (mouse_count == MOUSE_QUEUE_MAX) return;
    kept_at(mouse_count++) = {window, m};
}

// A record taken by a new window gets none of its old window's messages.
void forget_mouse_messages_of(int window) {
    // Compacts in place: kept never passes i, so only slots already read are overwritten. Messages
    // for windows 2, 0, 2, 1 with 2 forgotten become 0, 1, and the count 2.
    int kept = 0;
    for (int i = 0; i < mouse_count; i++)
        if (kept_at(i).window != window) kept_at(kept++) = kept_at(i);
    mouse_count = kept;
}

// One file per closing: a running count, then the window number.
void save_surface(const GraphicWindow& g) {
    if (save_dir.empty() || !g.surface_made || !g.surface) return;
    std::error_code failed;
    std::filesystem::create_directories(save_dir, failed);
    if (failed) {
        std::fprintf(stderr, "velk: cannot create the directory %s\n", save_dir.c_str());
        return;
    }
    char name[64];
    // The third closing, of window 1, gives /003-window1.png.
    std::snprintf(name, sizeof name, "/%03d-window%d.png", ++saved_count, number_of(g));
    std::string path = save_dir + name;
    if (!platform::save_png(g.surface, path.c_str())) std::fprintf(stderr, "velk: cannot write %s\n", path.c_str());
}

// The record is emptied before destroy_window, so events sent during destruction no longer find
// it. The surface stays allocated until renew_surface replaces it for the next window with this
// number.
void on_close(GraphicWindow& g) {
    save_surface(g);
    g.open = 0;
    platform::Window* w = g.window;
    g.window = nullptr;
    if (w) platform::destroy_window(w);
}

void on_paint(GraphicWindow& g) {
    make_surface_if_missing(g);
    platform::paint_surface(g.window, g.surface, g.scroll_x, g.scroll_y, g.view_width, g.view_height);
}

}  // namespace

void clear_graphic_windows() {
    forget_mouse_messages();
    for (GraphicWindow& g : graphic_windows) {
        g.open = 0;
        g.surface_made = 0;
    }
}

bool window_is_open(std::int32_t n) { return n >= 0 && n < GRAPHIC_WINDOWS && graphic_windows[n].open == 1; }

bool any_window_open() {
    for (const GraphicWindow& g : graphic_windows)
        if (g.open) return true;
    return false;
}

// The caller must pass n within the table; an open record is left alone. Flag bits 1, 2 and 4 set
// the three style fields in order, so 5 sets the first and third.
void create_graphic_window(int width, int height, int n, int flags) {
    GraphicWindow& g = graphic_windows[n];
    if (g.open) return;
    forget_mouse_messages_of(n);
    g.open = 1;
    creating_window = n;
    platform::WindowStyle style{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    g.window = platform::create_window("GWIN", "Graphic Window", width, height, style, handle_graphic_window_event);
    g.view_width = g.surface_width = width;
    g.view_height = g.surface_height = height;
    creating_window = -1;
    // A number used before gets a fresh surface of its new size.
    renew_surface(g);
    platform::place_beside_anchor(g.window, n);
    platform::show_window(g.window);
    platform::repaint_now(g.window, {0, 0, g.view_width, g.view_height});
}

void handle_graphic_window_event(platform::Window* window, const platform::WindowEvent& m) {
    GraphicWindow* g = record_of(window);
    if (!g) return;
    if (is_mouse_event(m.type)) {
        keep_mouse_message(number_of(*g), m);
        return;
    }
    // Mouse events have returned above, so a click makes its window current only once it is taken
    // from the queue.
    if (!m.drawn_only) current_graphic = number_of(*g);
    using platform::Event;
    switch (m.type) {
    case Event::Created: on_create(*g); break;
    case Event::Resized: {
        if (creating_window != -1) break;  // the size is reported again when shown
        int w, h;
        platform::client_size(window, &w, &h);
        on_size(*g, w, h);
        platform::invalidate(window);
        break;
    }
    case Event::Repaint: on_paint(*g); break;
    case Event::HorizontalScroll:
    case Event::VerticalScroll: {
        bool vertical = m.type == Event::VerticalScroll;
        platform::set_scroll_pos(window, vertical, on_scroll(*g, vertical, m.request, m.pos));
        platform::invalidate(window);
        break;
    }
    case Event::CloseRequested: on_close(*g); break;
    default: break;
    }
}

void on_create(GraphicWindow& g) {
    g.left_down = g.right_down = 0;
    g.scroll_x = g.scroll_y = 0;
}

// Keeps the view inside the surface. With a surface 800 wide and scroll_x 300, a view of 600 moves
// the scroll to 200; a view of 1000 gives -200, which the next test raises to 0.
void on_size(GraphicWindow& g, int client_width, int client_height) {
    g.view_width = client_width;
    g.view_height = client_height;
    if (g.view_width + g.scroll_x >= g.surface_width) g.scroll_x = g.surface_width - g.view_width;
    if (g.scroll_x < 0) g.scroll_x = 0;
    if (g.view_height + g.scroll_y >= g.surface_height) g.scroll_y = g.surface_height - g.view_height;
    if (g.scroll_y < 0) g.scroll_y = 0;
}

// Returns the new thumb position in percent. For a surface of 1000 and a view of 400, a line moves
// 40, a page 200, and the thumb dragged to 50 scrolls to 300.
int on_scroll(GraphicWindow& g, bool vertical, int request, int pos) {
    std::int32_t& scroll = vertical ? g.scroll_y : g.scroll_x;
    int view = vertical ? g.view_height : g.view_width;
    int surface = vertical ? g.surface_height : g.surface_width;
    auto clamp_forward = [&] {
        // When the view is larger than the surface this limit is negative, so the test against 0
        // must come second.
        if (scroll > surface - view) scroll = surface - view;
        if (scroll < 0) scroll = 0;
    };
    switch (request) {
    case platform::SCROLL_LINE_UP:
        scroll -= view / 10;
        if (scroll < 0) scroll = 0;
        break;
    case platform::SCROLL_LINE_DOWN:
        scroll += view / 10;
        clamp_forward();
        break;
    case platform::SCROLL_PAGE_UP:
        scroll -= view / 2;
        if (scroll < 0) scroll = 0;
        break;
    case platform::SCROLL_PAGE_DOWN:
        scroll += view / 2;
        clamp_forward();
        break;
    case platform::SCROLL_THUMB_DRAGGED:
        scroll = static_cast<std::int32_t>(static_cast<long long>(surface - view) * pos / 100);
        if (scroll < 0) scroll = 0;
        break;
    default: break;
    }
    return thumb_for(scroll, surface, view);
}

// The inverse of the dragged thumb in on_scroll: scroll 300 of 1000 with a view of 400 gives 50.
// The early return also avoids dividing by zero when the sizes are equal.
int thumb_for(int scroll, int surface_size, int view_size) {
    if (surface_size <= view_size) return 0;
    return static_cast<int>(static_cast<long long>(scroll) * 100 / (surface_size - view_size));
}

// Runs when a message is taken, not when it arrives. A release leaves the position as it was, and
// a double click changes no field.
void on_mouse(GraphicWindow& g, const platform::WindowEvent& m) {
    // Positions arrive as unsigned 16-bit words.
    int x = m.x & 0xFFFF, y = m.y & 0xFFFF;
    using platform::Event;
    switch (m.type) {
    case Event::PointerMoved:
        g.mouse_x = x;
        g.mouse_y = y;
        // Each move sets both buttons afresh, so a release that never reached the window is made
        // good by the next move.
        g.left_down = (m.buttons & platform::LEFT_BUTTON) ? 1 : 0;
        g.right_down = (m.buttons & platform::RIGHT_BUTTON) ? 1 : 0;
        break;
    case Event::LeftPressed:
        g.mouse_x = x;
        g.mouse_y = y;
        g.left_down = 1;
        break;
    case Event::LeftReleased: g.left_down = 0; break;
    case Event::RightPressed:
        g.mouse_x = x;
        g.mouse_y = y;
        g.right_down = 1;
        break;
    case Event::RightReleased: g.right_down = 0; break;
    default: break;
    }
}

void make_surface_if_missing(GraphicWindow& g) {
    if (g.surface_made) return;
    renew_surface(g);
}

// Takes its size from the record, so the caller sets surface_width and surface_height first.
// Nothing is copied from the old surface.
void renew_surface(GraphicWindow& g) {
    platform::Surface* old = g.surface;
    g.surface = platform::make_surface(g.surface_width, g.surface_height);
    g.surface_made = 1;
    if (old) platform::free_surface(old);
}

bool take_mouse_message() {
    if (mouse_count == 0) return false;
    MouseMessage m = kept_at(0);
    mouse_first = (mouse_first + 1) % MOUSE_QUEUE_MAX;
    mouse_count--;
    current_graphic = m.window;
    on_mouse(graphic_windows[m.window], m.event);
    return true;
}

int kept_mouse_messages() { return mouse_count; }

void forget_mouse_messages() { mouse_first = mouse_count = 0; }

void set_save_graphics_dir(const char* dir) { save_dir = dir ? dir : ""; }

void close_all_graphic_windows() {
    // Only asks: saving the surface and emptying the record happen in on_close, once
    // CloseRequested arrives.
    for (int n = 0; n < GRAPHIC_WINDOWS; n++)
        if (graphic_windows[n].open && graphic_windows[n].window) platform::request_close(graphic_windows[n].window);
}

}  // namespace velk
