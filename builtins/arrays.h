// Arrays: fixed blocks of element cells outside the cell store.
#pragma once

#include <cstddef>

#include "core/value.h"

namespace velk {

Cell* bi_make_array(Cell* args);
Cell* bi_vector(Cell* args);
Cell* bi_aref(Cell* args);
Half direct_aref(Cell* cell, Cell* form);

// The most bytes all array blocks of a run may take, 0 for no limit but the
// machine's memory; a host running many programs in one process (the fuzz
// targets) sets it. array_bytes_taken counts what was handed out.
extern std::size_t array_bytes_limit;
extern std::size_t array_bytes_taken;

}  // namespace velk
