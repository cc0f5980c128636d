// Evaluation on request (eval, apply, evlis), the maps, and the two
// equalities.
#pragma once

#include "core/value.h"

namespace velk {

Cell* bi_eval(Cell* args);
Cell* bi_apply(Cell* args);
Cell* bi_evlis(Cell* args);
Cell* bi_mapc(Cell* args);
Cell* bi_mapcar(Cell* args);
Cell* bi_mapcan(Cell* args);
Cell* bi_eq(Cell* args);
Cell* bi_equal(Cell* args);
Half direct_eq(Cell* cell, Cell* form);

}  // namespace velk
