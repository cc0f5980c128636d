// Special forms that steer evaluation, and the prog stack behind prog/loop.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_CONTROL_BUILTINS(X)                         \
    X("prog", prog, FSUBR, ARGS_AS_FORMS, DIRECT)        \
    X("loop", loop, FSUBR, ARGS_AS_FORMS, DIRECT)        \
    X("go", go, FSUBR, ARGS_AS_FORMS, DIRECT)            \
    X("return", return, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("cond", cond, FSUBR, ARGS_AS_FORMS, DIRECT)        \
    X("switch", switch, FSUBR, ARGS_AS_FORMS, NO_DIRECT) \
    X("if", if, FSUBR, ARGS_AS_FORMS, DIRECT)

// Registered among the definition built-ins: a prog step takes a setq in
// place.
#define VELK_ASSIGNMENT_BUILTINS(X) \
    X("setq", setq, FSUBR, ARGS_AS_FORMS, DIRECT)

// Registered after the definition built-ins.
#define VELK_CATCH_BUILTINS(X)                      \
    X("catch", catch, FSUBR, ARGS_AS_FORMS, DIRECT) \
    X("throw", throw, FSUBR, ARGS_AS_FORMS, DIRECT)

// Registered among the list built-ins.
#define VELK_LOGIC_BUILTINS(X)                  \
    X("and", and, FSUBR, ARGS_AS_FORMS, DIRECT) \
    X("or", or, FSUBR, ARGS_AS_FORMS, DIRECT)
// clang-format on

VELK_CONTROL_BUILTINS(VELK_DECLARE_BUILTIN)
VELK_ASSIGNMENT_BUILTINS(VELK_DECLARE_BUILTIN)
VELK_CATCH_BUILTINS(VELK_DECLARE_BUILTIN)
VELK_LOGIC_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
