// The table through which the interpreter reaches the Qt module (graphic
// windows, the mouse and the windowed front end). The module is a shared
// library opened at run time, the first time it is needed, so the terminal
// front end starts and runs without Qt.
#pragma once

#include "core/value.h"

namespace velk {

constexpr int GUI_MODULE_ABI = 1;

// The graphics and mouse built-ins, in registry order; the module's table
// holds their routines in this order.
// clang-format off
#define VELK_GRAPHICS_BUILTINS(X)                                                                              \
    X(rgb) X(gr_open) X(gr_close) X(gr_xy) X(gr_vsize) X(gr_size) X(gr_line) X(gr_box) X(gr_boxf) X(gr_circle) \
    X(gr_circlef) X(gr_pset) X(gr_symbol) X(ms_btn) X(ms_right) X(ms_left)
// clang-format on

struct GuiOptions {
    const char* save_graphics_dir;  // null unless --save-graphics DIR
};

struct GuiModule {
    int abi;  // GUI_MODULE_ABI
    // Starts Qt (the offscreen platform when no display is available);
    // false when it cannot, with a one-line reason in `why`.
    bool (*start)(const GuiOptions* options, char* why, int why_size);
    // The sixteen graphics built-ins, in VELK_GRAPHICS_BUILTINS order.
    Builtin graphics[16];
    // Terminal front end: returns once standard input is readable (or at
    // its end), handling the windows' events meanwhile.
    void (*wait_for_input)();
    // Windowed front end: the text window, its input line and the top level
    // inside it; returns the program's exit code.
    int (*run_windowed)();
    // At the end of the program: closes every window that is still open.
    void (*shutdown)();
};

}  // namespace velk

// The one symbol the module exports.
extern "C" const velk::GuiModule* velk_gui_module();
