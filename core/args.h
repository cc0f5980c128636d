// Argument-list helpers for built-in routines. An argument list is a chain
// of cells, or the nil record when there are no arguments; shapes are tested
// on the list exactly as each routine's rule states.
#pragma once

#include <array>
#include <cmath>

#include "core/error.h"
#include "core/storage.h"
#include "core/value.h"

namespace velk {

// The cell after c in an argument list; the nil record where the list ends,
// so a missing argument reads as the phantom symbol.
inline Cell* next_arg(const Cell* c) { return c->cdr_tag == TAG_CELL ? cdr_cell(c) : nil_record_as_cell(); }

inline bool exactly_one(const Cell* args) { return is_nil_word(args->cdr); }
inline bool exactly_two(const Cell* args) { return args->cdr_tag == TAG_CELL && is_nil_word(cdr_cell(args)->cdr); }
inline bool exactly_three(const Cell* args) {
    return args->cdr_tag == TAG_CELL && cdr_cell(args)->cdr_tag == TAG_CELL && is_nil_word(cdr_cell(cdr_cell(args))->cdr);
}
inline bool has_second(const Cell* args) { return args->cdr_tag == TAG_CELL; }

inline bool is_float(const Cell* c) { return c->car_tag == TAG_FLOAT; }
inline bool is_string(const Cell* c) { return c->car_tag == TAG_STRING; }
inline bool is_symbol(const Cell* c) { return c->car_tag == TAG_SYMBOL; }

// Truncation toward zero keeping the low 32 bits of the 64-bit result.
inline std::int32_t truncate_to_int(double d) {
    if (!(std::fabs(d) < 9.2e18)) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(d))));
}

// A count, index or slot argument: an integer, or a float truncated.
inline std::int32_t index_arg(const Cell* arg, ErrorCode error_code) {
    if (arg->car_tag == TAG_INT) return int_of(arg->car);
    if (arg->car_tag == TAG_FLOAT) return truncate_to_int(float_of(arg));
    raise_error(error_code);
}
inline bool is_number(const Cell* arg) { return arg->car_tag == TAG_INT || arg->car_tag == TAG_FLOAT; }

inline double float_arg(const Cell* arg) {
    if (arg->car_tag != TAG_FLOAT) raise_error(ERROR_ARGUMENT_TYPE);
    return float_of(arg);
}

// Whole floats from -SHARED_FLOAT_LIMIT to SHARED_FLOAT_LIMIT have one shared
// carrier and box each, never changed (values of floats are never written
// in place; eq and equal compare floats by value), so results such as
// (sub1 n) cost no cell.
constexpr int SHARED_FLOAT_LIMIT = 1024;
constexpr int SHARED_FLOATS = 2 * SHARED_FLOAT_LIMIT + 1;
// Entry i of both arrays stands for i - SHARED_FLOAT_LIMIT, so either one is
// found from the other, or from the number, without reading either. A
// carrier is filled in when it is first asked for.
extern Cell shared_float_carriers[SHARED_FLOATS];
extern std::array<Cell, SHARED_FLOATS> shared_float_boxes;
void init_shared_carrier(int i);
inline Cell* shared_carrier(int i) {
    Cell* carrier = &shared_float_carriers[i];
    if (carrier->car_tag != TAG_FLOAT) init_shared_carrier(i);
    return carrier;
}

// The index of d's shared entries, or -1 when d has none.
inline int shared_float_index(double d) {
    // Exactly a whole number in range, and not -0.0.
    if (d >= -SHARED_FLOAT_LIMIT && d <= SHARED_FLOAT_LIMIT) {
        int i = static_cast<int>(d);
        if (static_cast<double>(i) == d && (i != 0 || !std::signbit(d))) return i + SHARED_FLOAT_LIMIT;
    }
    return -1;
}

// The shared carrier of d, or null when d has none.
inline Cell* shared_float(double d) {
    int i = shared_float_index(d);
    return i < 0 ? nullptr : shared_carrier(i);
}

// Where a box lies in the shared boxes: below sizeof shared_float_boxes
// exactly when it is one of them.
inline std::uintptr_t shared_box_offset(Word box) {
    return box - reinterpret_cast<std::uintptr_t>(shared_float_boxes.data());
}

// The shared carrier of a box, or null when the box is not a shared one.
inline Cell* shared_carrier_of_box(const Cell* box) {
    std::uintptr_t offset = shared_box_offset(word_of(box));
    if (offset >= sizeof shared_float_boxes) return nullptr;
    return shared_carrier(static_cast<int>(offset / sizeof(Cell)));
}

inline Cell* make_float(double d) {
    if (Cell* shared = shared_float(d)) return shared;
    Cell* r;
    Cell* box;
    new_cell_pair(&r, &box);
    fill_box(box, d);
    set_car(r, TAG_FLOAT, word_of(box));
    return r;
}

// A float as a half: a box, and no carrier.
inline Half float_half(double d) {
    int i = shared_float_index(d);
    if (i >= 0) return {word_of(&shared_float_boxes[i]), TAG_FLOAT};
    Cell* box = take_free_cell();
    if (!box) box = new_cell_slow();
    fill_box(box, d);
    return {word_of(box), TAG_FLOAT};
}

// The number a float half holds; anything else is the wrong type.
inline double float_value(Half h) {
    if (h.tag != TAG_FLOAT) raise_error(ERROR_ARGUMENT_TYPE);
    return box_double(cell_of(h.word));
}

inline Cell* make_int(std::int32_t n) {
    Cell* r = new_cell();
    set_car(r, TAG_INT, int_word(n));
    return r;
}

// A fresh cell carrying the given half; what the half points to is kept
// alive across the allocation.
inline Cell* carry(std::uint8_t tag, Word w) {
    if (tag > TAG_SYMBOL) {
        Protect guard(cell_of(w));
        Cell* r = new_cell();
        set_car(r, tag, w);
        return r;
    }
    Cell* r = new_cell();
    set_car(r, tag, w);
    return r;
}
// A result that stays valid when bindings are undone: a symbol's value cell
// changes with the symbol, so it is copied first.
inline Cell* detach(Cell* result) { return is_value_cell(result) ? carry(result->car_tag, result->car) : result; }
inline Cell* carry_list(Cell* first) { return carry(TAG_CELL, word_of(first)); }
inline Cell* truth(bool b) { return b ? &t_cell : &nil_cell; }
inline Half half_of(const Cell* c) { return {c->car, c->car_tag}; }
inline Half truth_half(bool b) { return {b ? word_of(&sym_t) : NIL(), TAG_SYMBOL}; }
inline bool is_nil(Half h) { return h.tag == TAG_SYMBOL && is_nil_word(h.word); }

}  // namespace velk
