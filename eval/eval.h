// Evaluation and application with dynamic (shallow) binding.
#pragma once

#include "core/value.h"

namespace velk {

Cell* eval(Cell* cell);
// A fresh list of the values of the forms after the function position of
// `form`; the nil record when there are none.
Cell* eval_args(Cell* form);

void push_binding(std::uint8_t tag, Word word, Symbol* s);
void pop_binding();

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
