// libedit, loaded when a person at a terminal first needs it, so that a
// script or a pipe starts without loading it (and the terminal libraries
// it brings).
#pragma once

#include <histedit.h>

namespace velk {

// The calls the line editor makes, typed from libedit's own header.
struct EditlineLibrary {
    decltype(&::el_init) el_init;
    decltype(&::el_end) el_end;
    decltype(&::el_set) el_set;
    decltype(&::el_gets) el_gets;
    decltype(&::el_wgets) el_wgets;
    decltype(&::el_line) el_line;
    decltype(&::el_insertstr) el_insertstr;
    decltype(&::el_winsertstr) el_winsertstr;
    decltype(&::el_resize) el_resize;
    decltype(&::el_source) el_source;
    decltype(&::el_wset) el_wset;
    // The history of characters, so that a line holding a byte that
    // decodes to none comes back as it was typed.
    decltype(&::history_winit) history_winit;
    decltype(&::history_wend) history_wend;
    decltype(&::history_w) history_w;
};

// The libedit the program was built against, loaded and resolved at the
// first call; null, after a message on standard error, when it cannot be
// loaded or lacks a call.
const EditlineLibrary* load_editline();

}  // namespace velk
