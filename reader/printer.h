// Values to text, on the console or into a file slot, in the system's
// spaced layout.
#pragma once

#include "core/value.h"

namespace velk {

constexpr int PRINT_CONSOLE = -1;  // value and line feed, as print does
constexpr int PRINT_INLINE = -2;   // value only, as princ does

// Prints the car half of `cell` and returns `cell`. Modes 0 to 9 write to
// that file slot; any other mode writes nothing.
Cell* print_value(int mode, Cell* cell);
void print_string_chars(int mode, const Cell* chain);

// clang-format off
#define VELK_PRINTER_BUILTINS(X)                     \
    X("print", print, SUBR, ARGS_ON_HEAP, NO_DIRECT) \
    X("princ", princ, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_PRINTER_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
