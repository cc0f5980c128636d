// Numeric built-ins: every result is a fresh float.
#pragma once

#include "core/value.h"

namespace velk {

// The tables are laid out by hand.
// clang-format off
#define VELK_NUMBER_BUILTINS(X)                                                                                    \
    X(zerop) X(plusp) X(minusp) X(greaterp) X(lessp) X(plus) X(difference) X(add1) X(sub1) X(times) X(quotient) \
    X(remainder) X(divide) X(abs) X(random) X(sin) X(cos) X(tan) X(asin) X(acos) X(atan) X(expt) X(exp) X(sqrt) \
    X(log) X(truncate) X(float)

#define VELK_DECLARE(name) Cell* bi_##name(Cell* args);
VELK_NUMBER_BUILTINS(VELK_DECLARE)
#undef VELK_DECLARE

#define VELK_DIRECT_NUMBER_BUILTINS(X)                                                                        \
    X(zerop) X(plusp) X(minusp) X(greaterp) X(lessp) X(plus) X(difference) X(times) X(quotient) X(add1) X(sub1) \
    X(remainder)
#define VELK_DECLARE(name) Half direct_##name(Cell* cell, Cell* form);
VELK_DIRECT_NUMBER_BUILTINS(VELK_DECLARE)
#undef VELK_DECLARE
// clang-format on

// The generator's state; 1 at start-up.
extern std::uint64_t random_state;

}  // namespace velk
