// The graphics and mouse built-ins inside the module. They live in their own
// namespace: the program exports forwarding routines under the plain names,
// and the module must not bind to those.
#pragma once

#include "session/gui_module.h"

namespace velk::gfx {

#define VELK_DECLARE_GFX(name, routine, ...) Cell* bi_##routine(Cell* args);
VELK_GRAPHICS_BUILTINS(VELK_DECLARE_GFX)
#undef VELK_DECLARE_GFX

}  // namespace velk::gfx
