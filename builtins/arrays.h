// Arrays: fixed blocks of element cells outside the cell store.
#pragma once

#include <cstddef>

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_ARRAY_BUILTINS(X)                                 \
    X("make-array", make_array, SUBR, ARGS_ON_HEAP, DIRECT)    \
    X("vector", vector, SUBR, ARGS_ON_HEAP, NO_DIRECT)         \
    X("aref", aref, SUBR, ARGS_ON_HEAP, DIRECT)
// clang-format on

VELK_ARRAY_BUILTINS(VELK_DECLARE_BUILTIN)

// The most bytes all array blocks of a run may take, 0 for no limit but the
// machine's memory; a host running many programs in one process (the fuzz
// targets) sets it. array_bytes_taken counts what was handed out.
extern std::size_t array_bytes_limit;
extern std::size_t array_bytes_taken;

}  // namespace velk
