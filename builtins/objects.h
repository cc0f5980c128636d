// Classes and instances: symbols that receive messages.
#pragma once

#include "core/value.h"

namespace velk {

Cell* bi_class(Cell* args);
Cell* bi_instance(Cell* args);
Cell* bi_add_imethod(Cell* args);
Cell* bi_add_cmethod(Cell* args);

}  // namespace velk
