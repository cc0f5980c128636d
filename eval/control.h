// Special forms that steer evaluation, and the prog stack behind prog/loop.
#pragma once

#include "core/value.h"

namespace velk {

// Routines entered through eval_form get the nil record, not a null pointer, as `args` when the
// call has no argument forms.
Cell* bi_and(Cell* args);
Cell* bi_or(Cell* args);
Cell* bi_cond(Cell* args);
Cell* bi_if(Cell* args);
Cell* bi_switch(Cell* args);
Cell* bi_prog(Cell* args);
Cell* bi_loop(Cell* args);
Cell* bi_go(Cell* args);
Cell* bi_return(Cell* args);
Cell* bi_catch(Cell* args);
Cell* bi_throw(Cell* args);

// eval_value enters a direct routine after check_stack, with `form` being the car of `cell`; the
// answer is a bare half, which callers test with is_thrown before any other effect.
Half direct_and(Cell* cell, Cell* form);
Half direct_or(Cell* cell, Cell* form);
Half direct_cond(Cell* cell, Cell* form);
Half direct_if(Cell* cell, Cell* form);
Half direct_prog(Cell* cell, Cell* form);
Half direct_loop(Cell* cell, Cell* form);
Half direct_go(Cell* cell, Cell* form);
Half direct_return(Cell* cell, Cell* form);
Half direct_catch(Cell* cell, Cell* form);
Half direct_throw(Cell* cell, Cell* form);

}  // namespace velk
