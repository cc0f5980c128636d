// A fresh interpreter and an empty graphic window table for each test, with
// the graphics built-ins called directly on argument lists read from text.
#pragma once

#include <QScrollBar>
#include <QtTest>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/storage.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "graphics/builtins.h"
#include "graphics/gwin.h"
#include "platform/qt.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "reader/printer.h"
#include "reader/reader.h"
#include "session/registry.h"

namespace velk::testing {

inline std::string& console_output() {
    static std::string out;
    return out;
}

inline void fresh_interpreter() {
    console_output().clear();
    set_console({[](const char* t) { console_output() += t; }, [] {}, [] { console_closed(); }});
    init_stack_guard();
    fatal_flag = false;
    set_gc_stress(0);
    init_storage();
    init_symbols(builtin_table);
    platform::set_event_feed(nullptr);
    close_all_graphic_windows();
    platform::handle_pending_events();
    clear_graphic_windows();
    current_graphic = -1;
}

// The argument list written as a list, e.g. "(0 10 10 20 20 255)".
inline Cell* arguments(const char* list) {
    Cell* s = make_string(list);
    Protect keep(s);
    Cell* datum = read_string_datum(car_cell(s));
    return car_is_list(datum) ? car_cell(datum) : nil_record_as_cell();
}

inline std::string printed(Cell* result) {
    console_output().clear();
    print_value(PRINT_INLINE, result);
    return console_output();
}

// The built-in's result as print shows it.
inline std::string call(Builtin routine, const char* list) { return printed(routine(arguments(list))); }

inline int open_window(int width, int height, int flags) {
    std::string n =
        call(gfx::bi_gr_open, (std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(flags))
                                  .insert(0, "(")
                                  .append(")")
                                  .c_str());
    return std::stoi(n);
}

inline std::int32_t pixel(int n, int x, int y) { return platform::surface_pixel(graphic_windows[n].surface, x, y); }

constexpr std::int32_t WHITE = 0xFFFFFF;

}  // namespace velk::testing

namespace velk::testing {

// The smallest rectangle (right and bottom excluded) holding every pixel of
// the colour; empty when there is none.
inline QRect pixels_of(int n, std::int32_t colour) {
    const QImage& image = platform::surface_image(graphic_windows[n].surface);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (pixel(n, x, y) == colour) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// What the drawing area shows, as the screen would get it.
inline std::int32_t shown_pixel(int n, int x, int y) {
    QImage shot = platform::drawing_area(graphic_windows[n].window)->grab().toImage();
    QRgb p = shot.pixel(x, y);
    return qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16);
}

}  // namespace velk::testing

#define VELK_GRAPHICS_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                           \
        char why[256];                                          \
        if (!velk::platform::start_qt(why, sizeof why)) {       \
            std::fprintf(stderr, "cannot start Qt: %s\n", why); \
            return 1;                                           \
        }                                                       \
        TestClass tests;                                        \
        return QTest::qExec(&tests, argc, argv);                \
    }
