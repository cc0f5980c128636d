// The graphics built-ins of the program: each opens the module on first use
// and forwards to the module's routine.

#include "session/gui_loader.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/error.h"

namespace velk {

namespace {

GuiOptions gui_options{nullptr};
std::string save_graphics_dir;
const GuiModule* module = nullptr;
bool tried = false;
std::string failure;

// The module, or a one-line report on the console and error 30: no window
// can be had.
const GuiModule& graphics_module() {
    char why[512];
    if (const GuiModule* m = open_gui_module(why, sizeof why)) return *m;
    console_printf("Graphics are not available: %s\n", why);
    raise_error(ERROR_WINDOW_NUMBER);
}

}  // namespace

// A relative directory is taken from the working directory at start-up, so
// that a later cd does not move where the pictures go.
void set_gui_options(const GuiOptions& options) {
    gui_options = options;
    if (!options.save_graphics_dir) return;
    save_graphics_dir = options.save_graphics_dir;
    char cwd[4096];
    if (save_graphics_dir[0] != '/' && getcwd(cwd, sizeof cwd))
        save_graphics_dir = std::string(cwd) + "/" + save_graphics_dir;
    gui_options.save_graphics_dir = save_graphics_dir.c_str();
}

const GuiModule* open_gui_module(char* why, int why_size) {
    if (!tried) {
        tried = true;
        const GuiModule* table = find_gui_module(failure);
        char reason[512] = "";
        if (table && table->start(&gui_options, reason, sizeof reason))
            module = table;
        else if (table)
            failure = reason;
    }
    if (!module) std::snprintf(why, static_cast<std::size_t>(why_size), "%s", failure.c_str());
    return module;
}

const GuiModule* loaded_gui_module() { return module; }

void shutdown_gui_module() {
    if (module) module->shutdown();
}

namespace {
enum GraphicsIndex {
#define VELK_INDEX(name, routine, ...) INDEX_##routine,
    VELK_GRAPHICS_BUILTINS(VELK_INDEX)
#undef VELK_INDEX
};
}  // namespace

#define VELK_FORWARD(name, routine, ...) \
    Cell* bi_##routine(Cell* args) { return graphics_module().graphics[INDEX_##routine](args); }
VELK_GRAPHICS_BUILTINS(VELK_FORWARD)
#undef VELK_FORWARD

}  // namespace velk
