// The local clock, the timer and the console prompt.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_CLOCK_BUILTINS(X)                         \
    X("promp", promp, SUBR, ARGS_ON_HEAP, NO_DIRECT)   \
    X("date", date, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("time", time, SUBR, ARGS_ON_HEAP, NO_DIRECT)     \
    X("ontime", ontime, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_CLOCK_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
