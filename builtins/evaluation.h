// Evaluation on request (eval, apply, evlis), the maps, and the two
// equalities.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_EVALUATION_BUILTINS(X) X(eval) X(apply) X(evlis) X(mapc) X(mapcar) X(mapcan) X(eq) X(equal)

VELK_EVALUATION_BUILTINS(VELK_DECLARE_BUILTIN)
Half direct_eq(Cell* cell, Cell* form);

}  // namespace velk
