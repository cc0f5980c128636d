#include "ui/terminal/editline_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace velk {

namespace {

template <typename Call>
bool resolve(void* handle, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(handle, name));
    return call != nullptr;
}

}  // namespace

const EditlineLibrary* load_editline(const char* soname) {
    static EditlineLibrary library;
    static std::string loaded;
    if (loaded == soname) return &library;
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "velk: the line editor cannot be loaded (%s); lines are read without editing\n",
                     why ? why : soname);
        return nullptr;
    }
    EditlineLibrary found;
    bool complete = resolve(handle, "el_init", found.el_init) && resolve(handle, "el_end", found.el_end) &&
                    resolve(handle, "el_set", found.el_set) && resolve(handle, "el_gets", found.el_gets) &&
                    resolve(handle, "el_line", found.el_line) && resolve(handle, "el_insertstr", found.el_insertstr) &&
                    resolve(handle, "el_resize", found.el_resize) && resolve(handle, "el_source", found.el_source) &&
                    resolve(handle, "history_init", found.history_init) &&
                    resolve(handle, "history_end", found.history_end) && resolve(handle, "history", found.history);
    if (!complete) {
        std::fprintf(stderr, "velk: %s is not the line editor libedit; lines are read without editing\n", soname);
        dlclose(handle);
        return nullptr;
    }
    library = found;
    loaded = soname;
    return &library;
}

const EditlineLibrary* load_editline() { return load_editline(VELK_EDITLINE_SONAME); }

}  // namespace velk
