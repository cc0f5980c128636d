// Files through the ten slots, loading source files, and directories.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_FILE_BUILTINS(X)                            \
    X("openr", openr, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("openw", openw, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("close", close, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("fread", fread, SUBR, ARGS_ON_HEAP, DIRECT)        \
    X("freads", freads, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("freadc", freadc, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("fprint", fprint, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("fwrites", fwrites, SUBR, ARGS_ON_HEAP, DIRECT)    \
    X("fwritec", fwritec, SUBR, ARGS_ON_HEAP, DIRECT)    \
    X("load", load, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("dir", dir, SUBR, ARGS_ON_HEAP, NO_DIRECT)         \
    X("cd", cd, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_FILE_BUILTINS(VELK_DECLARE_BUILTIN)

// load; as a script, the values are not printed and bye ends it. An error
// in a datum adds a line on standard error naming the file and the line
// where the datum starts; a load that stops before data still to come warns.
Cell* load_file(Cell* args, bool as_script);
// The data of `text` loaded as a script loads a file's, through a free slot
// opened on the text itself (`name` stands for the file in messages); the
// last value, nil when there is none (nothing roots it: the caller reads it
// before anything allocates).
Cell* load_text(const char* text, std::size_t length, const char* name);
// Steps over a first line starting with "#!", which names the program to
// run the file with: load never reads it.
struct FileSlot;
void skip_interpreter_line(FileSlot& file);

// The longest file name, and the longest pattern or directory name, used.
constexpr int FILE_NAME_MAX = 255;
constexpr int DIRECTORY_NAME_MAX = 254;

// Consulted, when set, before any file or directory is opened or entered:
// a name it refuses fails as a name that does not exist would (error 9 for
// openr, openw and load; nil for dir and cd). Null in the program; a host
// that must keep a program inside one folder sets it.
extern bool (*path_filter)(const char* name);

}  // namespace velk
