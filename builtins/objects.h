// Classes and instances: symbols that receive messages.
#pragma once

#include "core/value.h"

namespace velk {

#define VELK_OBJECT_BUILTINS(X) X(class) X(instance) X(add_imethod) X(add_cmethod)

VELK_OBJECT_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
