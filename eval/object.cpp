#include "eval/object.h"

#include "builtins/pending.h"
#include "eval/eval.h"

namespace velk {

Cell* bi_class(Cell* args) { return not_yet(args); }
Cell* bi_instance(Cell* args) { return not_yet(args); }
Cell* bi_add_imethod(Cell* args) { return not_yet(args); }
Cell* bi_add_cmethod(Cell* args) { return not_yet(args); }

Cell* send_message(Cell* cell, Cell*, Symbol*) {
    current_form = cell;
    raise_error(11);
}

}  // namespace velk
