// Evaluation and application with dynamic (shallow) binding.
#pragma once

#include "core/storage.h"
#include "core/value.h"

namespace velk {

Cell* eval_form(Cell* cell);
// A form (tag cell), or an error for an array or an unknown tag.
Cell* eval_form_or_fail(Cell* cell);

// Numbers and strings stand for themselves; a variable answers its value
// cell, which changes with the variable (see detach); the rest is a form.
inline Cell* eval(Cell* cell) {
    std::uint8_t tag = cell->car_tag;
    if (tag == TAG_SYMBOL) return value_cell(car_sym(cell));
    if (tag == TAG_INT || tag == TAG_STRING || tag == TAG_FLOAT) return cell;
    if (tag == TAG_CELL) return eval_form(cell);
    return eval_form_or_fail(cell);
}
// A fresh list of the values of the forms after the function position of
// `form`; the nil record when there are none.
Cell* eval_args(Cell* form);

// Saves the half (tag, word) for s; the caller then stores the new value.
inline void push_binding(std::uint8_t tag, Word word, Symbol* s) { binding_stack.push({s, word, tag}); }
// Writes the newest saved value back into its symbol.
inline void pop_binding() {
    const Binding& b = binding_stack.entries[--binding_stack.top];
    b.symbol->value_tag = b.tag;
    b.symbol->value = b.word;
}
// Drops the newest entry without writing it back (a catch record).
inline void drop_binding() { binding_stack.top--; }

bool values_equal(const Cell* a, const Cell* b);
bool values_eq(const Cell* a, const Cell* b);

Cell* bi_eval(Cell* args);
Cell* bi_apply(Cell* args);
Cell* bi_evlis(Cell* args);
Cell* bi_mapc(Cell* args);
Cell* bi_mapcar(Cell* args);
Cell* bi_mapcan(Cell* args);
Cell* bi_eq(Cell* args);
Cell* bi_equal(Cell* args);

// A message send (the object system).
Cell* send_message(Cell* cell, Cell* form, Symbol* object);

}  // namespace velk
