#include "builtins/arrays.h"

#include "builtins/pending.h"

namespace velk {

Cell* bi_make_array(Cell* args) { return not_yet(args); }
Cell* bi_vector(Cell* args) { return not_yet(args); }
Cell* bi_aref(Cell* args) { return not_yet(args); }

}  // namespace velk
