// The module's one export: the table the program's loader reads.

#include <cstdio>

#include "graphics/builtins.h"
#include "graphics/gwin.h"
#include "platform/qt.h"
#include "session/gui_module.h"

namespace velk {

// The windowed front end, when it is built into the module.
int run_windowed(const TopLevelOptions* options) __attribute__((weak));

namespace {

// A repeated call while Qt runs succeeds at once and ignores its options, leaving the window
// records and the save directory as they are.
bool start(const GuiOptions* options, char* why, int why_size) {
    if (platform::qt_started()) return true;
    if (!platform::start_qt(why, why_size)) return false;
    clear_graphic_windows();
    set_save_graphics_dir(options ? options->save_graphics_dir : nullptr);
    return true;
}

// Descriptor 0 is standard input; window events are handled during the wait, and Ctrl-C ends it
// too.
void wait_for_input() { platform::wait_for_readable(0); }

int no_windowed_front_end(const TopLevelOptions*) {
    std::fprintf(stderr, "velk: this build has no windowed front end\n");
    return 2;
}

// Windows close while Qt still runs, since closing them is what writes their surfaces as PNG
// files.
void shutdown() {
    if (!platform::qt_started()) return;
    close_all_graphic_windows();
    platform::stop_qt();
}

}  // namespace

}  // namespace velk

extern "C" __attribute__((visibility("default"))) const velk::GuiModule* velk_gui_module() {
    using namespace velk;
    static GuiModule table = {
        GUI_MODULE_ABI,
        start,
        {
#define VELK_ENTRY(name, routine, ...) gfx::bi_##routine,
            VELK_GRAPHICS_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
        },
        wait_for_input,
        nullptr,
        shutdown,
    };
    // A weak function that nothing defines has a null address, so this test picks the fallback,
    // which returns 2.
    table.run_windowed = run_windowed ? run_windowed : no_windowed_front_end;
    return &table;
}
