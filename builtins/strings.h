// String built-ins: lengths, characters and slices of byte strings.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_STRING_BUILTINS(X)                        \
    X("strlng", strlng, SUBR, ARGS_ON_HEAP, DIRECT)    \
    X("ascii", ascii, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("char", char, SUBR, ARGS_ON_HEAP, DIRECT)     \
    X("gnc", gnc, SUBR, ARGS_ON_HEAP, DIRECT)       \
    X("glc", glc, SUBR, ARGS_ON_HEAP, DIRECT)       \
    X("substr", substr, SUBR, ARGS_ON_HEAP, DIRECT)    \
    X("concat", concat, SUBR, ARGS_ON_HEAP, DIRECT)
// clang-format on

VELK_STRING_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
