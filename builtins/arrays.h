// Arrays: fixed blocks of element cells outside the cell store.
#pragma once

#include "core/value.h"

namespace velk {

Cell* bi_make_array(Cell* args);
Cell* bi_vector(Cell* args);
Cell* bi_aref(Cell* args);

}  // namespace velk
