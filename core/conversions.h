// The two forms of a value and the conversions between them: a half (tag,
// word), as it sits in a field, and a cell carrying it in its car half.
#pragma once

#include "core/floats.h"
#include "core/storage.h"
#include "core/value.h"

namespace velk {

// A fresh cell carrying the given half; what the half points to is kept
// alive across the allocation.
inline Cell* carry(std::uint8_t tag, Word w) {
    if (is_traced_tag(tag)) {
        Protect guard(cell_of(w));
        Cell* r = new_cell();
        init_car(r, tag, w);
        return r;
    }
    Cell* r = new_cell();
    init_car(r, tag, w);
    return r;
}
// A result that stays valid when bindings are undone: a symbol's value cell
// changes with the symbol, so it is copied first.
inline Cell* detach(Cell* result) { return is_value_cell(result) ? carry(result->car_tag, result->car) : result; }
inline Cell* carry_list(Cell* first) { return carry(TAG_CELL, word_of(first)); }
inline Cell* truth(bool b) { return b ? &t_cell : &nil_cell; }
inline Half half_of(const Cell* c) { return {c->car, c->car_tag}; }
// A cell outside the store carrying h, as an argument list of one or the
// key of a comparison for a routine that keeps no cell it is given.
inline Cell outside_cell(Half h) {
    return {static_cast<std::uint8_t>(h.tag), TAG_SYMBOL, MARK_OUTSIDE_STORE, h.word, NIL()};
}
inline Half truth_half(bool b) { return {b ? word_of(&sym_t) : NIL(), TAG_SYMBOL}; }
inline bool is_nil(Half h) { return h.tag == TAG_SYMBOL && is_nil_word(h.word); }
inline bool is_nil(const Cell* c) { return car_is_nil(c); }
// A half is a copy already: undoing bindings cannot change it.
inline Half detach(Half h) { return h; }
// A cell carrying h: a static one where there is one (nil, t, a shared
// float), else a fresh one.
inline Cell* carrier_of(Half h) {
    if (h.tag == TAG_SYMBOL) {
        if (h.word == NIL()) return &nil_cell;
        if (h.word == word_of(&sym_t)) return &t_cell;
    } else if (h.tag == TAG_FLOAT) {
        if (Cell* shared = shared_carrier_of_float(h.word)) return shared;
    }
    return carry(h.tag, h.word);
}

}  // namespace velk
