#include "builtins/strings.h"

#include "builtins/pending.h"

namespace velk {

#define VELK_PENDING(name) \
    Cell* bi_##name(Cell* args) { return not_yet(args); }
VELK_STRING_BUILTINS(VELK_PENDING)
#undef VELK_PENDING

}  // namespace velk
