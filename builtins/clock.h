// The local clock, the timer and the console prompt.
#pragma once

#include "core/value.h"

namespace velk {

Cell* bi_promp(Cell* args);
Cell* bi_date(Cell* args);
Cell* bi_time(Cell* args);
Cell* bi_ontime(Cell* args);

}  // namespace velk
