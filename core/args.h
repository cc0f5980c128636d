// Argument-list helpers for built-in routines. An argument list is a chain
// of cells, or the nil record when there are no arguments; shapes are tested
// on the list exactly as each routine's rule states.
//
// Rooting, for whoever writes a routine. Any allocation may collect, and
// the collector keeps only what a root reaches:
// - ARGS_ON_HEAP: the list is fresh heap cells that nothing else reaches. A
//   routine that allocates (a cell, a string, a float's box, an evaluation)
//   while it still reads its arguments begins with `Protect keep(args);`.
// - ARGS_IN_ARENA: the arena is a root while the routine runs; such a
//   routine keeps no argument cell after it returns (its answer, when it is
//   one, is copied).
// - ARGS_AS_FORMS: the forms belong to the calling form, which its
//   evaluator keeps reachable; a value the routine computes from them is
//   rooted (Protect, or the value stack for a Half) before the next
//   allocation.
// Every other local cell that must outlive an allocation is rooted the same
// way. Only the collector stress run (VELK_GC_STRESS=1) catches a missed one.
#pragma once

#include <cmath>

#include "core/conversions.h"
#include "core/error.h"
#include "core/floats.h"
#include "core/storage.h"
#include "core/value.h"

namespace velk {

// The cell after c in an argument list; the nil record where the list ends,
// so a missing argument reads as the phantom symbol.
inline Cell* next_arg(const Cell* c) { return c->cdr_tag == TAG_CELL ? cdr_cell(c) : nil_record_as_cell(); }

inline bool exactly_one(const Cell* args) { return is_nil_word(args->cdr); }
inline bool exactly_two(const Cell* args) { return args->cdr_tag == TAG_CELL && is_nil_word(cdr_cell(args)->cdr); }
inline bool exactly_three(const Cell* args) {
    return args->cdr_tag == TAG_CELL && cdr_cell(args)->cdr_tag == TAG_CELL &&
           is_nil_word(cdr_cell(cdr_cell(args))->cdr);
}
inline bool has_second(const Cell* args) { return args->cdr_tag == TAG_CELL; }

inline bool is_float(const Cell* c) { return c->car_tag == TAG_FLOAT; }
inline bool is_string(const Cell* c) { return c->car_tag == TAG_STRING; }
inline bool is_symbol(const Cell* c) { return c->car_tag == TAG_SYMBOL; }

// Truncation toward zero keeping the low 32 bits of the 64-bit result.
inline std::int32_t truncate_to_int(double d) {
    if (!(std::fabs(d) < 9.2e18)) return 0;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(d))));
}

// A count, index or slot argument: an integer, or a float truncated.
inline std::int32_t index_arg(const Cell* arg, ErrorCode error_code) {
    if (arg->car_tag == TAG_INT) return int_of(arg->car);
    if (arg->car_tag == TAG_FLOAT) return truncate_to_int(float_of(arg));
    raise_error(error_code);
}
// The same for a value held as a half.
inline std::int32_t index_value(Half h, ErrorCode error_code) {
    if (h.tag == TAG_INT) return int_of(h.word);
    if (h.tag == TAG_FLOAT) return truncate_to_int(float_value(h));
    raise_error(error_code);
}
inline bool is_number(const Cell* arg) { return arg->car_tag == TAG_INT || arg->car_tag == TAG_FLOAT; }

inline double float_arg(const Cell* arg) {
    if (arg->car_tag != TAG_FLOAT) raise_error(ERROR_ARGUMENT_TYPE);
    return float_of(arg);
}

}  // namespace velk
