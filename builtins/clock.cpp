#include "builtins/clock.h"

#include "builtins/pending.h"

namespace velk {

Cell* bi_promp(Cell* args) { return not_yet(args); }
Cell* bi_date(Cell* args) { return not_yet(args); }
Cell* bi_time(Cell* args) { return not_yet(args); }
Cell* bi_ontime(Cell* args) { return not_yet(args); }

}  // namespace velk
