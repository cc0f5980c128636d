// Files through the ten slots, loading source files, and directories.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_FILE_BUILTINS(X) \
    X(openr) X(openw) X(close) X(fread) X(freads) X(freadc) X(fprint) X(fwrites) X(fwritec) X(load) X(dir) X(cd)

#define VELK_DECLARE(name) Cell* bi_##name(Cell* args);
VELK_FILE_BUILTINS(VELK_DECLARE)
#undef VELK_DECLARE

// load; as a script, the values are not printed and bye ends it. An error
// in a datum adds a line on standard error naming the file and the line
// where the datum starts; a load that stops before data still to come warns.
Cell* load_file(Cell* args, bool as_script);

// The longest file name, and the longest pattern or directory name, used.
constexpr int FILE_NAME_MAX = 255;
constexpr int DIRECTORY_NAME_MAX = 254;

// Consulted, when set, before any file or directory is opened or entered:
// a name it refuses fails as a name that does not exist would (error 9 for
// openr, openw and load; nil for dir and cd). Null in the program; a host
// that must keep a program inside one folder sets it.
extern bool (*path_filter)(const char* name);

}  // namespace velk
