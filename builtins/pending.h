// Built-ins whose routines are not written yet answer error 11.
#pragma once

#include "core/error.h"

namespace velk {

[[noreturn]] inline Cell* not_yet(Cell*) { raise_error(11); }

}  // namespace velk
