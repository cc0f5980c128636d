/*
 * Expands the families' lists into one constant table, a row for each built-in, in the lists'
 * order. The rows differ in their last field, the direct entry, which the macros choose from the
 * list's DIRECT or NO_DIRECT mark.
 */
#include "session/registry.h"

#include <iterator>

#include "builtins/arrays.h"
#include "builtins/clock.h"
#include "builtins/define.h"
#include "builtins/evaluation.h"
#include "builtins/files.h"
#include "builtins/lists.h"
#include "builtins/numbers.h"
#include "builtins/objects.h"
#include "builtins/strings.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "reader/printer.h"
#include "reader/reader.h"
#include "session/gui_loader.h"

namespace velk {

// Registration order is the oblist's order (newest first), which programs
// can read: keep it. Each family's lists give their rows in place.
// clang-format off
#define VELK_ALL_BUILTINS(X)    \
    VELK_EVALUATION_BUILTINS(X) \
    VELK_READER_BUILTINS(X)     \
    VELK_PRINTER_BUILTINS(X)    \
    VELK_APPLY_BUILTINS(X)      \
    VELK_CONTROL_BUILTINS(X)    \
    VELK_DEFINE_BUILTINS(X)     \
    VELK_CATCH_BUILTINS(X)      \
    VELK_ACCESSORS(X)           \
    VELK_LIST_BUILTINS(X)       \
    VELK_LOGIC_BUILTINS(X)      \
    VELK_WHOLE_LIST_BUILTINS(X) \
    VELK_NUMBER_BUILTINS(X)     \
    VELK_ARRAY_BUILTINS(X)      \
    VELK_FILE_BUILTINS(X)       \
    VELK_STRING_BUILTINS(X)     \
    VELK_OBJECT_BUILTINS(X)     \
    VELK_GC_MESSAGE_BUILTINS(X) \
    VELK_CLOCK_BUILTINS(X)      \
    VELK_GRAPHICS_BUILTINS(X)
// clang-format on

#define VELK_DIRECT_ENTRY_DIRECT(routine, kind) direct_##routine
// A SUBR with no direct entry of its own gets the shared subr_value; other kinds get null.
#define VELK_DIRECT_ENTRY_NO_DIRECT(routine, kind) ((kind) == SUBR ? subr_value : nullptr)
// `direct` is pasted into a macro name, so the rgb row, marked NO_DIRECT, gets bi_rgb and
// subr_value.
#define VELK_TABLE_ROW(name, routine, kind, passing, direct) \
    {name, kind, passing, bi_##routine, VELK_DIRECT_ENTRY_##direct(routine, kind)},

// The closing row's null routine ends a walk that does not use BUILTIN_COUNT, so it must stay
// last.
const BuiltinEntry builtin_table[] = {
    VELK_ALL_BUILTINS(VELK_TABLE_ROW){"", SUBR, ARGS_ON_HEAP, nullptr},
};
const int BUILTIN_COUNT = static_cast<int>(std::size(builtin_table)) - 1;

}  // namespace velk
