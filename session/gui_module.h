// The table through which the interpreter reaches the Qt module (graphic
// windows, the mouse and the windowed front end). The module is a shared
// library opened at run time, the first time it is needed, so the terminal
// front end starts and runs without Qt.
#pragma once

#include "core/value.h"

namespace velk {

constexpr int GUI_MODULE_ABI = 1;

struct GuiOptions {
    const char* save_graphics_dir;  // null unless --save-graphics DIR
};

struct GuiModule {
    int abi;  // GUI_MODULE_ABI
    // Starts Qt (the offscreen platform when no display is available);
    // false when it cannot, with a one-line reason in `why`.
    bool (*start)(const GuiOptions* options, char* why, int why_size);
    // The sixteen graphics built-ins, in registry order: rgb, gr_open,
    // gr_close, gr_xy, gr_vsize, gr_size, gr_line, gr_box, gr_boxf,
    // gr_circle, gr_circlef, gr_pset, gr_symbol, ms_btn, ms_right, ms_left.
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
