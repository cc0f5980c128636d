// The graphics and mouse built-ins, as the module exports them.

#include "graphics/builtins.h"

#include <cmath>

#include "core/args.h"
#include "core/interrupt.h"
#include "core/strings.h"
#include "graphics/gwin.h"
#include "platform/platform.h"

namespace velk::gfx {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int SYMBOL_TEXT_MAX = 1023;

std::int32_t number(const Cell* arg) { return index_arg(arg, ERROR_ARGUMENT_TYPE); }

GraphicWindow& open_window(std::int32_t n) {
    if (!window_is_open(n)) raise_error(ERROR_WINDOW_NUMBER);
    return graphic_windows[n];
}

// Shows at once what a primitive changed on the surface. This stands for
// drawing straight into the window, which sends it no event, so the
// window the mouse built-ins report on stays the same.
Cell* shown(const GraphicWindow& g, platform::Rect changed) {
    platform::Rect area{changed.left - g.scroll_x, changed.top - g.scroll_y, changed.right - g.scroll_x,
                        changed.bottom - g.scroll_y};
    int current = current_graphic;
    if (g.window) platform::repaint_now(g.window, area);
    current_graphic = current;
    return &t_cell;
}

// A dotted pair of fresh floats.
Cell* float_pair(double a, double b) {
    Cell *pair, *box_a, *box_b;
    new_cell_and_two_boxes(&pair, &box_a, &box_b);
    set_car(pair, TAG_FLOAT, float_word_in(box_a, a));
    set_cdr(pair, TAG_FLOAT, float_word_in(box_b, b));
    return pair;
}

// (n rest...) as a result cell: the list cells hold the pairs before the
// float n is made, so every part is reachable at each allocation.
Cell* numbered_list(std::int32_t n, Cell* second, Cell* third) {
    Protect keep_second(second);
    Protect keep_third(third ? third : second);
    Cell *c1, *c2, *c3;
    new_cell_triple(&c1, &c2, &c3);
    set_car_sym(c1, &sym_nil);
    set_cdr_cell(c1, c2);
    set_car_cell(c2, second);
    if (third) {
        set_cdr_cell(c2, c3);
        set_car_cell(c3, third);
        set_cdr_nil(c3);
    } else {
        set_cdr_nil(c2);
        set_car_sym(c3, &sym_nil);
        set_cdr_nil(c3);
    }
    Protect keep_list(c1);
    Cell *result, *box;
    new_cell_and_box(&result, &box);
    set_car(c1, TAG_FLOAT, float_word_in(box, n));
    set_car_cell(result, c1);
    return result;
}

// The mouse built-ins take no argument, or nil first.
void check_no_arguments(Cell* args) {
    if (!is_args_none(args) && !car_is_nil(args)) raise_error(ERROR_ARGUMENT_COUNT);
}

// Before any graphic window there is no record to report: window -1 at
// (0 . 0) with no button down.
const GraphicWindow& current_record() {
    static const GraphicWindow none{};
    return current_graphic >= 0 && current_graphic < GRAPHIC_WINDOWS ? graphic_windows[current_graphic] : none;
}

// The press, then its release, of one button, taken from the kept mouse
// messages in order and waited for when none is kept; either wait ends
// when no event can come, when the program is stopping, or when no window
// is left to click in.
Cell* wait_for_click(bool right) {
    std::int32_t GraphicWindow::*down = right ? &GraphicWindow::right_down : &GraphicWindow::left_down;
    auto pressed_now = [down] { return current_graphic != -1 && graphic_windows[current_graphic].*down == 1; };
    while (!fatal_flag) {
        if (take_mouse_message()) {
            if (pressed_now()) break;
            continue;
        }
        if (!any_window_open() || !platform::wait_for_event()) break;
        check_interrupt();
        if (kept_mouse_messages() == 0 && pressed_now()) break;
    }
    std::int32_t n = current_graphic;
    const GraphicWindow& g = current_record();
    std::int32_t x = g.mouse_x, y = g.mouse_y;
    if (n != -1) {
        const GraphicWindow& pressed = graphic_windows[n];
        while (pressed.*down == 1 && pressed.open && !fatal_flag) {
            if (take_mouse_message()) continue;
            if (!platform::wait_for_event()) break;
            check_interrupt();
        }
    }
    return numbered_list(n, float_pair(x, y), nullptr);
}

}  // namespace

Cell* bi_rgb(Cell* args) {
    std::int32_t red = number(args);
    Cell* a = next_arg(args);
    std::int32_t green = number(a);
    std::int32_t blue = number(next_arg(a));
    return make_float((red & 0xFF) + 256 * (green & 0xFF) + 65536 * (blue & 0xFF));
}

Cell* bi_gr_open(Cell* args) {
    platform::handle_pending_events();
    int n = 0;
    while (n < GRAPHIC_WINDOWS && graphic_windows[n].open) n++;
    if (n == GRAPHIC_WINDOWS) return &nil_cell;
    std::int32_t width = number(args);
    Cell* a = next_arg(args);
    std::int32_t height = number(a);
    a = next_arg(a);
    std::int32_t flags = is_number(a) ? number(a) : 7;
    width = width < 10 ? 10 : width > 1280 ? 1280 : width;
    height = height < 10 ? 10 : height > 1024 ? 1024 : height;
    create_graphic_window(width, height, n, flags);
    return make_float(n);
}

Cell* bi_gr_close(Cell* args) {
    platform::handle_pending_events();
    std::int32_t n = index_arg(args, ERROR_ARGUMENT_COUNT);
    if (!window_is_open(n)) return &nil_cell;
    platform::request_close(graphic_windows[n].window);
    return &t_cell;
}

Cell* bi_gr_xy(Cell* args) {
    std::int32_t n = index_arg(args, ERROR_ARGUMENT_COUNT);
    const GraphicWindow& g = open_window(n);
    Cell* result = new_cell();
    Protect keep(result);
    set_car_cell(result, float_pair(g.scroll_x, g.scroll_y));
    return result;
}

Cell* bi_gr_vsize(Cell* args) {
    GraphicWindow& g = open_window(number(args));
    Cell* a = next_arg(args);
    std::int32_t width = number(a);
    std::int32_t height = number(next_arg(a));
    g.surface_width = width < 1 ? 1 : width > 8192 ? 8192 : width;
    g.surface_height = height < 1 ? 1 : height > 8192 ? 8192 : height;
    renew_surface(g);
    platform::invalidate(g.window);
    return &t_cell;
}

Cell* bi_gr_size(Cell* args) {
    std::int32_t n = number(args);
    Cell* a = next_arg(args);
    std::int32_t width = number(a);
    std::int32_t height = number(next_arg(a));
    GraphicWindow& g = open_window(n);
    g.view_width = width < 0 ? 0 : width > 8192 ? 8192 : width;
    g.view_height = height < 0 ? 0 : height > 8192 ? 8192 : height;
    platform::resize_window(g.window, g.view_width, g.view_height);
    platform::invalidate(g.window);
    return &t_cell;
}

// The drawing built-ins read n and then the rest in order (error 2), and
// only then test the window (error 30).
std::int32_t read_number(Cell*& arg) {
    std::int32_t n = number(arg);
    arg = next_arg(arg);
    return n;
}

// The window, two points (a line's ends, a rectangle's corners) and the
// colour: the arguments the line, box and ellipse built-ins begin with.
struct Figure {
    std::int32_t n, x1, y1, x2, y2, colour;
};
Figure read_figure(Cell* args, Cell** rest = nullptr) {
    Figure f;
    f.n = read_number(args);
    f.x1 = read_number(args);
    f.y1 = read_number(args);
    f.x2 = read_number(args);
    f.y2 = read_number(args);
    f.colour = read_number(args);
    if (rest) *rest = args;
    return f;
}

Cell* bi_gr_line(Cell* args) {
    Figure f = read_figure(args);
    GraphicWindow& g = open_window(f.n);
    return shown(g, platform::draw_line(g.surface, f.x1, f.y1, f.x2, f.y2, f.colour));
}

Cell* bi_gr_box(Cell* args) {
    Figure f = read_figure(args);
    GraphicWindow& g = open_window(f.n);
    return shown(g, platform::draw_box(g.surface, f.x1, f.y1, f.x2, f.y2, f.colour, false));
}

Cell* bi_gr_boxf(Cell* args) {
    Figure f = read_figure(args);
    GraphicWindow& g = open_window(f.n);
    return shown(g, platform::draw_box(g.surface, f.x1, f.y1, f.x2, f.y2, f.colour, true));
}

// The angles name rays from the centre through points 100 pixels out.
Cell* bi_gr_circle(Cell* args) {
    Cell* rest;
    Figure f = read_figure(args, &rest);
    std::int32_t start = 0, end = 0;
    if (is_number(rest)) {
        start = number(rest);
        Cell* eighth = next_arg(rest);
        end = is_number(eighth) ? number(eighth) : 360;
    }
    GraphicWindow& g = open_window(f.n);
    std::int32_t left = f.x1, top = f.y1, right = f.x2, bottom = f.y2;
    if (start == end) return shown(g, platform::draw_ellipse(g.surface, left, top, right, bottom, f.colour, false));
    double cx = (double(left) + right) * 0.5, cy = (double(top) + bottom) * 0.5;
    auto ray_x = [&](std::int32_t angle) { return truncate_to_int(cx + 100 * std::cos(angle * PI / 180)); };
    auto ray_y = [&](std::int32_t angle) { return truncate_to_int(cy - 100 * std::sin(angle * PI / 180)); };
    return shown(g, platform::draw_arc(g.surface, left, top, right, bottom, ray_x(start), ray_y(start), ray_x(end),
                                       ray_y(end), f.colour));
}

Cell* bi_gr_circlef(Cell* args) {
    Figure f = read_figure(args);
    GraphicWindow& g = open_window(f.n);
    return shown(g, platform::draw_ellipse(g.surface, f.x1, f.y1, f.x2, f.y2, f.colour, true));
}

Cell* bi_gr_pset(Cell* args) {
    std::int32_t n = read_number(args), x = read_number(args), y = read_number(args);
    std::int32_t colour = read_number(args);
    GraphicWindow& g = open_window(n);
    return shown(g, platform::set_pixel(g.surface, x, y, colour));
}

Cell* bi_gr_symbol(Cell* args) {
    Cell* arg = args;
    std::int32_t n = read_number(arg), x = read_number(arg), y = read_number(arg);
    if (!is_string(arg)) raise_error(ERROR_ARGUMENT_TYPE);
    char text[SYMBOL_TEXT_MAX + 1];
    std::size_t length = chain_copy(cell_of(arg->car), text, SYMBOL_TEXT_MAX);
    arg = next_arg(arg);
    std::int32_t cell_width = read_number(arg), cell_height = read_number(arg), colour = read_number(arg);
    std::int32_t angle = is_number(arg) ? number(arg) : 0;
    GraphicWindow& g = open_window(n);
    return shown(g, platform::draw_text(g.surface, x, y, text, length, cell_width, cell_height, colour, angle));
}

Cell* bi_ms_btn(Cell* args) {
    check_no_arguments(args);
    // One message per call: a kept one first, else the next to come.
    if (!take_mouse_message()) {
        platform::wait_for_event();
        take_mouse_message();
    }
    const GraphicWindow& g = current_record();
    Cell* position = float_pair(g.mouse_x, g.mouse_y);
    Protect keep(position);
    return numbered_list(current_graphic, float_pair(g.left_down, g.right_down), position);
}

Cell* bi_ms_left(Cell* args) {
    check_no_arguments(args);
    return wait_for_click(false);
}

Cell* bi_ms_right(Cell* args) {
    check_no_arguments(args);
    return wait_for_click(true);
}

}  // namespace velk::gfx
