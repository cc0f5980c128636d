// Definitions, assignment, property lists, and the built-ins about the
// system itself.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_DEFINE_BUILTINS(X) \
    X(de) X(df) X(dm) X(set) X(setq) X(setf) X(putprop) X(get) X(getex) X(getfex) X(getm) X(gc) X(gcmsg) X(bye)

VELK_DEFINE_BUILTINS(VELK_DECLARE_BUILTIN)
Half direct_setq(Cell* cell, Cell* form);

}  // namespace velk
