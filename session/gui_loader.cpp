// The graphics built-ins of the program: each opens the module on first use
// and forwards to the module's routine.

#include "session/gui_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/error.h"

#ifndef VELK_MODULE_INSTALL_DIR
#define VELK_MODULE_INSTALL_DIR "/usr/local/lib/velk"
#endif
#ifndef VELK_MODULE_RELATIVE_DIR
#define VELK_MODULE_RELATIVE_DIR "lib/velk"
#endif

namespace velk {

namespace {

constexpr const char* MODULE_FILE = "libvelk-qt.so";

GuiOptions gui_options{nullptr};
std::string save_graphics_dir;
const GuiModule* module = nullptr;
bool tried = false;
std::string failure;

std::string program_dir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<std::size_t>(n));
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

const GuiModule* load(std::string& why) {
    std::string dir = program_dir();
    const std::string candidates[] = {dir + "/" + MODULE_FILE, dir + "/../" VELK_MODULE_RELATIVE_DIR "/" + MODULE_FILE,
                                      std::string(VELK_MODULE_INSTALL_DIR) + "/" + MODULE_FILE};
    std::string first_error;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (first_error.empty()) first_error = dlerror();
            continue;
        }
        auto entry = reinterpret_cast<const GuiModule* (*)()>(dlsym(handle, "velk_gui_module"));
        const GuiModule* table = entry ? entry() : nullptr;
        if (table && table->abi == GUI_MODULE_ABI) return table;
        if (first_error.empty()) first_error = path + " is not a velk module of this version";
    }
    why = first_error.empty() ? std::string(MODULE_FILE) + " was not found" : first_error;
    return nullptr;
}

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
        const GuiModule* table = load(failure);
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
#define VELK_INDEX(name) INDEX_##name,
    VELK_GRAPHICS_BUILTINS(VELK_INDEX)
#undef VELK_INDEX
};
}  // namespace

#define VELK_FORWARD(name) \
    Cell* bi_##name(Cell* args) { return graphics_module().graphics[INDEX_##name](args); }
VELK_GRAPHICS_BUILTINS(VELK_FORWARD)
#undef VELK_FORWARD

}  // namespace velk
