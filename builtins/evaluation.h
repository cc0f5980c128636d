// Evaluation on request (eval, apply, evlis), the maps, and the two
// equalities.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_EVALUATION_BUILTINS(X)                   \
    X("eq", eq, SUBR, ARGS_IN_ARENA, DIRECT)          \
    X("equal", equal, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("eval", eval, SUBR, ARGS_ON_HEAP, NO_DIRECT)

// Registered after the reader's and the printer's built-ins.
#define VELK_APPLY_BUILTINS(X)                         \
    X("apply", apply, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("evlis", evlis, SUBR, ARGS_ON_HEAP, NO_DIRECT)   \
    X("mapc", mapc, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("mapcar", mapcar, SUBR, ARGS_ON_HEAP, NO_DIRECT) \
    X("mapcan", mapcan, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_EVALUATION_BUILTINS(VELK_DECLARE_BUILTIN)
VELK_APPLY_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
