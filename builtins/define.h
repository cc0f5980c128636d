// Definitions, assignment, property lists, and the built-ins about the
// system itself.
#pragma once

#include "core/value.h"

namespace velk {

Cell* bi_de(Cell* args);
Cell* bi_df(Cell* args);
Cell* bi_dm(Cell* args);
Cell* bi_set(Cell* args);
Cell* bi_setq(Cell* args);
Half direct_setq(Cell* cell, Cell* form);
Cell* bi_setf(Cell* args);
Cell* bi_putprop(Cell* args);
Cell* bi_get(Cell* args);
Cell* bi_getex(Cell* args);
Cell* bi_getfex(Cell* args);
Cell* bi_getm(Cell* args);
Cell* bi_gc(Cell* args);
Cell* bi_gcmsg(Cell* args);
Cell* bi_bye(Cell* args);

}  // namespace velk
