// Classes and instances: symbols that receive messages.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_OBJECT_BUILTINS(X)                                  \
    X("class", class, SUBR, ARGS_ON_HEAP, NO_DIRECT)             \
    X("instance", instance, SUBR, ARGS_ON_HEAP, NO_DIRECT)       \
    X("add_imethod", add_imethod, SUBR, ARGS_ON_HEAP, NO_DIRECT) \
    X("add_cmethod", add_cmethod, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_OBJECT_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
