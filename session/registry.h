// The table of the 186 built-ins, in registration order.
#pragma once

#include "core/symbols.h"

namespace velk {

extern const BuiltinEntry builtin_table[];
constexpr int BUILTIN_COUNT = 186;

}  // namespace velk
