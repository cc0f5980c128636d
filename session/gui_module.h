// The table through which the interpreter reaches the Qt module (graphic
// windows, the mouse and the windowed front end). The module is a shared
// library opened at run time, the first time it is needed, so the terminal
// front end starts and runs without Qt.
#pragma once

#include "core/value.h"

namespace velk {

struct TopLevelOptions;

constexpr int GUI_MODULE_ABI = 1;

// The graphics and mouse built-ins, in registry order; the module's table
// holds their routines in this order.
// clang-format off
#define VELK_GRAPHICS_BUILTINS(X)                              \
    X("rgb", rgb, SUBR, ARGS_ON_HEAP, NO_DIRECT)               \
    X("gr_open", gr_open, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("gr_close", gr_close, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("gr_xy", gr_xy, SUBR, ARGS_ON_HEAP, NO_DIRECT)           \
    X("gr_vsize", gr_vsize, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("gr_size", gr_size, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("gr_line", gr_line, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("gr_box", gr_box, SUBR, ARGS_ON_HEAP, NO_DIRECT)         \
    X("gr_boxf", gr_boxf, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("gr_circle", gr_circle, SUBR, ARGS_ON_HEAP, NO_DIRECT)   \
    X("gr_circlef", gr_circlef, SUBR, ARGS_ON_HEAP, NO_DIRECT) \
    X("gr_pset", gr_pset, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("gr_symbol", gr_symbol, SUBR, ARGS_ON_HEAP, NO_DIRECT)   \
    X("ms_btn", ms_btn, SUBR, ARGS_ON_HEAP, NO_DIRECT)         \
    X("ms_right", ms_right, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("ms_left", ms_left, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

#define VELK_COUNT_ROW(...) +1
constexpr int GRAPHICS_BUILTIN_COUNT = 0 VELK_GRAPHICS_BUILTINS(VELK_COUNT_ROW);
#undef VELK_COUNT_ROW

struct GuiOptions {
    const char* save_graphics_dir;  // null unless --save-graphics DIR
};

struct GuiModule {
    int abi;  // GUI_MODULE_ABI
    // Starts Qt (the offscreen platform when no display is available);
    // false when it cannot, with a one-line reason in `why`.
    bool (*start)(const GuiOptions* options, char* why, int why_size);
    // The graphics built-ins, in VELK_GRAPHICS_BUILTINS order.
    Builtin graphics[GRAPHICS_BUILTIN_COUNT];
    // Terminal front end: returns once standard input is readable (or at
    // its end), handling the windows' events meanwhile.
    void (*wait_for_input)();
    // Windowed front end: the text window, its input line and the top level
    // inside it, run with the command line's options; returns the program's
    // exit code.
    int (*run_windowed)(const TopLevelOptions* options);
    // At the end of the program: closes every window that is still open.
    void (*shutdown)();
};

}  // namespace velk

// The one symbol the module exports.
extern "C" const velk::GuiModule* velk_gui_module();
