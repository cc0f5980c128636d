// The graphic window table and the rules of the graphic windows' handler:
// scrolling, sizing, painting, closing and the mouse state, as plain
// functions over the records.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace velk {

constexpr int GRAPHIC_WINDOWS = 10;

struct GraphicWindow {
    platform::Window* window;
    std::int32_t open;
    platform::Surface* surface;
    std::int32_t surface_made;
    std::int32_t view_width, view_height;
    std::int32_t surface_width, surface_height;
    std::int32_t scroll_x, scroll_y;
    std::int32_t mouse_x, mouse_y, left_down, right_down;
};

extern GraphicWindow graphic_windows[GRAPHIC_WINDOWS];
// The window that received an event most recently; -1 before the first.
extern int current_graphic;
// The window number being created, so its first events find their record.
extern int creating_window;

// Every record not open and without a surface, as at start-up.
void clear_graphic_windows();
bool window_is_open(std::int32_t n);
bool any_window_open();

// Makes and shows the window of record n (nothing when it is open already).
void create_graphic_window(int width, int height, int n, int flags);
// The handler of every graphic window.
void handle_graphic_window_event(platform::Window* window, const platform::WindowEvent& event);

// The rules, one per event.
void on_create(GraphicWindow& g);
void on_size(GraphicWindow& g, int client_width, int client_height);
// Answers the new thumb position.
int on_scroll(GraphicWindow& g, bool vertical, int request, int pos);
void on_mouse(GraphicWindow& g, const platform::WindowEvent& event);
void make_surface_if_missing(GraphicWindow& g);
// Replaces the surface by a white one of the record's surface size.
void renew_surface(GraphicWindow& g);

// The thumb for an offset: a percentage of the scrollable range.
int thumb_for(int scroll, int surface_size, int view_size);

// The mouse messages the windows received and the mouse built-ins have not
// taken yet, oldest first: a click that comes while the interpreter
// computes, or between two polls, waits here instead of going by. Taking
// one applies it to its window's record and makes that window current.
// Moves in a row with the same buttons are kept as the last one, as the
// platform's queue keeps one pending move.
constexpr int MOUSE_QUEUE_MAX = 512;
// False when none is kept.
bool take_mouse_message();
int kept_mouse_messages();
void forget_mouse_messages();

// Where surfaces are written as PNG files when windows close; null for none.
void set_save_graphics_dir(const char* dir);
// Closes every open window, lowest number first.
void close_all_graphic_windows();

}  // namespace velk
