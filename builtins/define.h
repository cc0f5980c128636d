// Definitions, assignment, property lists, and the built-ins about the
// system itself.
#pragma once

#include "core/value.h"
#include "eval/control.h"

namespace velk {

// clang-format off
// setq, between set and setf, is the control forms' (control.h).
#define VELK_DEFINE_BUILTINS(X)                          \
    X("gc", gc, SUBR, ARGS_ON_HEAP, NO_DIRECT)           \
    X("bye", bye, SUBR, ARGS_ON_HEAP, NO_DIRECT)         \
    X("set", set, SUBR, ARGS_ON_HEAP, NO_DIRECT)         \
    VELK_ASSIGNMENT_BUILTINS(X)                          \
    X("setf", setf, FSUBR, ARGS_AS_FORMS, NO_DIRECT)     \
    X("putprop", putprop, SUBR, ARGS_ON_HEAP, DIRECT)    \
    X("get", get, SUBR, ARGS_ON_HEAP, DIRECT)            \
    X("getex", getex, SUBR, ARGS_ON_HEAP, DIRECT)        \
    X("getfex", getfex, SUBR, ARGS_ON_HEAP, DIRECT)      \
    X("getm", getm, SUBR, ARGS_ON_HEAP, DIRECT)          \
    X("de", de, SUBR, ARGS_ON_HEAP, NO_DIRECT)           \
    X("df", df, SUBR, ARGS_ON_HEAP, NO_DIRECT)           \
    X("dm", dm, SUBR, ARGS_ON_HEAP, NO_DIRECT)

// Registered apart from the others, after the object built-ins.
#define VELK_GC_MESSAGE_BUILTINS(X)                  \
    X("gcmsg", gcmsg, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_DEFINE_BUILTINS(VELK_DECLARE_BUILTIN)
VELK_GC_MESSAGE_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
