// Graphic windows and the mouse. The routines live in the Qt module, opened
// the first time one of them runs.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_GRAPHICS_BUILTINS(X)                                                                              \
    X(rgb) X(gr_open) X(gr_close) X(gr_xy) X(gr_vsize) X(gr_size) X(gr_line) X(gr_box) X(gr_boxf) X(gr_circle) \
    X(gr_circlef) X(gr_pset) X(gr_symbol) X(ms_btn) X(ms_right) X(ms_left)

#define VELK_DECLARE(name) Cell* bi_##name(Cell* args);
VELK_GRAPHICS_BUILTINS(VELK_DECLARE)
#undef VELK_DECLARE

}  // namespace velk
