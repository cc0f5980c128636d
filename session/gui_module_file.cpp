// Where the program finds the Qt module: a shared library beside the
// program, in the tree it was installed with, or at the install location.

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "session/gui_loader.h"

#ifndef VELK_MODULE_INSTALL_DIR
#define VELK_MODULE_INSTALL_DIR "/usr/local/lib/velk"
#endif
#ifndef VELK_MODULE_RELATIVE_DIR
#define VELK_MODULE_RELATIVE_DIR "lib/velk"
#endif

namespace velk {

namespace {

constexpr const char* MODULE_FILE = "libvelk-qt.so";

std::string program_dir() {
    char path[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<std::size_t>(n));
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace

const GuiModule* find_gui_module(std::string& why) {
    std::string dir = program_dir();
    // With the default macros, a program in /opt/bin tries /opt/bin/libvelk-qt.so,
    // /opt/bin/../lib/velk/libvelk-qt.so and /usr/local/lib/velk/libvelk-qt.so, in that order.
    const std::string candidates[] = {dir + "/" + MODULE_FILE, dir + "/../" VELK_MODULE_RELATIVE_DIR "/" + MODULE_FILE,
                                      std::string(VELK_MODULE_INSTALL_DIR) + "/" + MODULE_FILE};
    std::string first_error;
    for (const std::string& path : candidates) {
        // A candidate that does not exist leaves no error, so first_error tells of a file that was
        // there but could not be used.
        if (access(path.c_str(), F_OK) != 0) continue;
        // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
        // tried, and not at a later call.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (first_error.empty()) first_error = dlerror();
            continue;
        }
        auto entry = reinterpret_cast<const GuiModule* (*)()>(dlsym(handle, "velk_gui_module"));
        const GuiModule* table = entry ? entry() : nullptr;
        // The version is checked before the caller touches another field, as their layout depends
        // on it.
        if (table && table->abi == GUI_MODULE_ABI) return table;
        if (first_error.empty()) first_error = path + " is not a velk module of this version";
    }
    why = first_error.empty() ? std::string(MODULE_FILE) + " was not found" : first_error;
    return nullptr;
}

}  // namespace velk
