// The table of the built-ins, in registration order, made from the
// families' lists.
#pragma once

#include "core/symbols.h"

namespace velk {

extern const BuiltinEntry builtin_table[];
extern const int BUILTIN_COUNT;  // its rows, less the closing one

}  // namespace velk
