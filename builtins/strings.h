// String built-ins: lengths, characters and slices of byte strings.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_STRING_BUILTINS(X) X(strlng) X(ascii) X(char) X(gnc) X(glc) X(substr) X(concat)

#define VELK_DECLARE(name) Cell* bi_##name(Cell* args);
VELK_STRING_BUILTINS(VELK_DECLARE)
#undef VELK_DECLARE

}  // namespace velk
