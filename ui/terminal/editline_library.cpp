/*
 * Opens libedit at run time and fills a table of its functions for the line editor. The caller
 * gets either a complete table or null, in which case lines are read without editing.
 */
#include "ui/terminal/editline_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace velk {

namespace {

// Call is deduced from the field, which gives the untyped address from dlsym the signature in
// libedit's header.
template <typename Call>
bool resolve(void* handle, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(handle, name));
    return call != nullptr;
}

const EditlineLibrary* load_once() {
    static EditlineLibrary library;
    const char* soname = VELK_EDITLINE_SONAME;
    // RTLD_NOW makes an unresolvable function fail here instead of in the middle of editing. On
    // success the handle is never closed, because the table points into the library.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "velk: the line editor cannot be loaded (%s); lines are read without editing\n",
                     why ? why : soname);
        return nullptr;
    }
    EditlineLibrary& l = library;
    bool complete = resolve(handle, "el_init", l.el_init) && resolve(handle, "el_end", l.el_end) &&
                    resolve(handle, "el_set", l.el_set) && resolve(handle, "el_gets", l.el_gets) &&
                    resolve(handle, "el_wgets", l.el_wgets) && resolve(handle, "el_line", l.el_line) &&
                    resolve(handle, "el_insertstr", l.el_insertstr) &&
                    resolve(handle, "el_winsertstr", l.el_winsertstr) && resolve(handle, "el_resize", l.el_resize) &&
                    resolve(handle, "el_source", l.el_source) && resolve(handle, "el_wset", l.el_wset) &&
                    resolve(handle, "history_winit", l.history_winit) &&
                    resolve(handle, "history_wend", l.history_wend) && resolve(handle, "history_w", l.history_w);
    if (!complete) {
        std::fprintf(stderr, "velk: %s is not the line editor libedit; lines are read without editing\n", soname);
        dlclose(handle);
        return nullptr;
    }
    return &library;
}

}  // namespace

const EditlineLibrary* load_editline() {
    // Initialised once, so a failure is remembered too and its message appears a single time.
    static const EditlineLibrary* library = load_once();
    return library;
}

}  // namespace velk
