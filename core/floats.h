// Floats: a float half carries the double in its word where a word holds
// one, else points to a box cell holding it. A float as a result is a
// carrier cell whose car half is the float; small whole floats share static
// carriers (and boxes, where floats are boxed).
#pragma once

#include <array>
#include <cmath>

#include "core/error.h"
#include "core/storage.h"
#include "core/value.h"

namespace velk {

// Whole floats from -SHARED_FLOAT_LIMIT to SHARED_FLOAT_LIMIT have one shared
// carrier (and box) each, never changed (values of floats are never written
// in place; eq and equal compare floats by value), so results such as
// (sub1 n) cost no cell.
constexpr int SHARED_FLOAT_LIMIT = 1024;
constexpr int SHARED_FLOATS = 2 * SHARED_FLOAT_LIMIT + 1;
// Entry i stands for i - SHARED_FLOAT_LIMIT, so a carrier (or a box) is
// found from the number, or one from the other, without reading either. A
// carrier is filled in when it is first asked for.
extern Cell shared_float_carriers[SHARED_FLOATS];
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

#if VELK_UNBOXED_FLOATS

// The shared carrier of a float half's word, or null when it has none.
inline Cell* shared_carrier_of_float(Word w) { return shared_float(float_word_value(w)); }

inline Cell* make_float(double d) {
    if (Cell* shared = shared_float(d)) return shared;
    Cell* r = new_cell();
    init_car(r, TAG_FLOAT, float_word(d));
    return r;
}

inline Half float_half(double d) { return {float_word(d), TAG_FLOAT}; }
inline Half whole_float_half(std::int64_t n) { return float_half(static_cast<double>(n)); }

// A cell to hold floats, with the box that one float needs: none here.
inline void new_cell_and_box(Cell** cell, Cell** box) {
    *cell = new_cell();
    *box = nullptr;
}
inline void new_cell_and_two_boxes(Cell** cell, Cell** box_a, Cell** box_b) {
    *cell = new_cell();
    *box_a = *box_b = nullptr;
}
// The word of a float half for d; `box` is unused here.
inline Word float_word_in(Cell*, double d) { return float_word(d); }

#else

extern std::array<Cell, SHARED_FLOATS> shared_float_boxes;

// Where a box lies in the shared boxes: below sizeof shared_float_boxes
// exactly when it is one of them.
inline std::uintptr_t shared_box_offset(Word box) {
    return box - reinterpret_cast<std::uintptr_t>(shared_float_boxes.data());
}

// The shared carrier of a float half's box, or null when it has none.
inline Cell* shared_carrier_of_float(Word box) {
    std::uintptr_t offset = shared_box_offset(box);
    if (offset >= sizeof shared_float_boxes) return nullptr;
    return shared_carrier(static_cast<int>(offset / sizeof(Cell)));
}

inline Cell* make_float(double d) {
    if (Cell* shared = shared_float(d)) return shared;
    Cell* r;
    Cell* box;
    new_cell_pair(&r, &box);
    fill_box(box, d);
    init_car(r, TAG_FLOAT, word_of(box));
    return r;
}

// A box taken the slow way (past live cells, or through a collection) and
// filled there, so that a caller keeps no double across a call.
Cell* filled_box_slow(double d);
// A float as a half: a box, and no carrier.
inline Half float_half(double d) {
    int i = shared_float_index(d);
    if (i >= 0) return {word_of(&shared_float_boxes[i]), TAG_FLOAT};
    Cell* box = take_free_cell_at_sweep();
    if (box) {
        fill_box(box, d);
    } else {
        box = filled_box_slow(d);
    }
    return {word_of(box), TAG_FLOAT};
}

// A whole number as a float half; a shared box is found without going
// through the double.
inline Half whole_float_half(std::int64_t n) {
    if (n >= -SHARED_FLOAT_LIMIT && n <= SHARED_FLOAT_LIMIT)
        return {word_of(&shared_float_boxes[n + SHARED_FLOAT_LIMIT]), TAG_FLOAT};
    return float_half(static_cast<double>(n));
}

// A cell to hold floats, with the box that one float needs, taken together
// so that no collection runs between them.
inline void new_cell_and_box(Cell** cell, Cell** box) { new_cell_pair(cell, box); }
inline void new_cell_and_two_boxes(Cell** cell, Cell** box_a, Cell** box_b) { new_cell_triple(cell, box_a, box_b); }
// The word of a float half for d: `box`, filled with it.
inline Word float_word_in(Cell* box, double d) {
    fill_box(box, d);
    return word_of(box);
}

#endif

// The number a float half holds; anything else is the wrong type.
inline double float_value(Half h) {
    if (h.tag != TAG_FLOAT) raise_error(ERROR_ARGUMENT_TYPE);
    return float_word_value(h.word);
}

}  // namespace velk
