// The graphics module's table, linked into the browser build: the same
// built-ins and rules as the desktop's, on the page's windows.

#include "graphics/builtins.h"
#include "graphics/gwin.h"
#include "session/gui_module.h"

namespace velk {

namespace {

bool start(const GuiOptions*, char*, int) {
    static bool started = false;
    if (!started) clear_graphic_windows();
    started = true;
    return true;
}

int no_windowed_front_end() { return 2; }

}  // namespace

}  // namespace velk

extern "C" const velk::GuiModule* velk_gui_module() {
    using namespace velk;
    static const GuiModule table = {
        GUI_MODULE_ABI,
        start,
        {
#define VELK_ENTRY(name, routine, ...) gfx::bi_##routine,
            VELK_GRAPHICS_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
        },
        nullptr,
        no_windowed_front_end,
        close_all_graphic_windows,
    };
    return &table;
}
