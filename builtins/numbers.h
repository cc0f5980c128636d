// Numeric built-ins: every result is a fresh float.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
#define VELK_NUMBER_BUILTINS(X)                              \
    X("zerop", zerop, SUBR, ARGS_IN_ARENA, DIRECT)           \
    X("plusp", plusp, SUBR, ARGS_IN_ARENA, DIRECT)           \
    X("minusp", minusp, SUBR, ARGS_IN_ARENA, DIRECT)         \
    X("greaterp", greaterp, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X(">", greaterp, SUBR, ARGS_IN_ARENA, DIRECT)            \
    X("lessp", lessp, SUBR, ARGS_IN_ARENA, DIRECT)           \
    X("<", lessp, SUBR, ARGS_IN_ARENA, DIRECT)               \
    X("plus", plus, SUBR, ARGS_IN_ARENA, DIRECT)             \
    X("+", plus, SUBR, ARGS_IN_ARENA, DIRECT)                \
    X("difference", difference, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("-", difference, SUBR, ARGS_IN_ARENA, DIRECT)          \
    X("add1", add1, SUBR, ARGS_IN_ARENA, DIRECT)             \
    X("++", add1, SUBR, ARGS_IN_ARENA, DIRECT)               \
    X("sub1", sub1, SUBR, ARGS_IN_ARENA, DIRECT)             \
    X("--", sub1, SUBR, ARGS_IN_ARENA, DIRECT)               \
    X("times", times, SUBR, ARGS_IN_ARENA, DIRECT)           \
    X("*", times, SUBR, ARGS_IN_ARENA, DIRECT)               \
    X("quotient", quotient, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X("/", quotient, SUBR, ARGS_IN_ARENA, DIRECT)            \
    X("remainder", remainder, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("%", remainder, SUBR, ARGS_IN_ARENA, DIRECT)           \
    X("divide", divide, SUBR, ARGS_IN_ARENA, NO_DIRECT)      \
    X("abs", abs, SUBR, ARGS_IN_ARENA, DIRECT)            \
    X("random", random, SUBR, ARGS_IN_ARENA, NO_DIRECT)      \
    X("sin", sin, SUBR, ARGS_IN_ARENA, NO_DIRECT)            \
    X("cos", cos, SUBR, ARGS_IN_ARENA, NO_DIRECT)            \
    X("tan", tan, SUBR, ARGS_IN_ARENA, NO_DIRECT)            \
    X("asin", asin, SUBR, ARGS_IN_ARENA, NO_DIRECT)          \
    X("acos", acos, SUBR, ARGS_IN_ARENA, NO_DIRECT)          \
    X("atan", atan, SUBR, ARGS_IN_ARENA, NO_DIRECT)          \
    X("expt", expt, SUBR, ARGS_IN_ARENA, NO_DIRECT)          \
    X("exp", exp, SUBR, ARGS_IN_ARENA, NO_DIRECT)            \
    X("sqrt", sqrt, SUBR, ARGS_IN_ARENA, NO_DIRECT)          \
    X("log", log, SUBR, ARGS_IN_ARENA, NO_DIRECT)            \
    X("truncate", truncate, SUBR, ARGS_IN_ARENA, DIRECT)  \
    X("float", float, SUBR, ARGS_IN_ARENA, DIRECT)
// clang-format on

VELK_NUMBER_BUILTINS(VELK_DECLARE_BUILTIN)

// The generator's state; 1 at start-up.
extern std::uint64_t random_state;

}  // namespace velk
