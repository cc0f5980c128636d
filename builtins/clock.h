// The local clock, the timer and the console prompt.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_CLOCK_BUILTINS(X) X(promp) X(date) X(time) X(ontime)

VELK_CLOCK_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
