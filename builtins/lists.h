// List functions and type predicates.
#pragma once

#include "core/value.h"

namespace velk {

// The tables are laid out by hand.
// clang-format off
#define VELK_ACCESSORS(X)                                                                                         \
    X(car) X(cdr) X(caar) X(cadr) X(cdar) X(cddr) X(caaar) X(caadr) X(cadar) X(caddr) X(cdaar) X(cdadr) X(cddar) \
    X(cdddr) X(caaaar) X(caaadr) X(caadar) X(caaddr) X(cadaar) X(cadadr) X(caddar) X(cadddr) X(cdaaar)          \
    X(cdaadr) X(cdadar) X(cdaddr) X(cddaar) X(cddadr) X(cdddar) X(cddddr)

#define VELK_DECLARE(name) Cell* bi_##name(Cell* args);
VELK_ACCESSORS(VELK_DECLARE)
VELK_DECLARE(fifth) VELK_DECLARE(sixth) VELK_DECLARE(seventh) VELK_DECLARE(eighth) VELK_DECLARE(ninth)
VELK_DECLARE(tenth) VELK_DECLARE(nth) VELK_DECLARE(nthcdr) VELK_DECLARE(cons) VELK_DECLARE(list)
VELK_DECLARE(null) VELK_DECLARE(listp) VELK_DECLARE(atom) VELK_DECLARE(symbolp) VELK_DECLARE(numberp)
VELK_DECLARE(stringp) VELK_DECLARE(arrayp) VELK_DECLARE(objectp) VELK_DECLARE(last) VELK_DECLARE(length)
VELK_DECLARE(member) VELK_DECLARE(copy) VELK_DECLARE(reverse) VELK_DECLARE(append) VELK_DECLARE(nconc)
VELK_DECLARE(assoc) VELK_DECLARE(pair) VELK_DECLARE(rplaca) VELK_DECLARE(rplacd) VELK_DECLARE(delete)
VELK_DECLARE(subst)
#undef VELK_DECLARE

#define VELK_DECLARE(name) Half direct_##name(Cell* cell, Cell* form);
VELK_ACCESSORS(VELK_DECLARE)
#undef VELK_DECLARE
    // clang-format on
    Half direct_cons(Cell* cell, Cell* form);
Half direct_rplaca(Cell* cell, Cell* form);
Half direct_rplacd(Cell* cell, Cell* form);
Half direct_atom(Cell* cell, Cell* form);

// A copy of every cell of the list the car half of `arg` carries.
Cell* copy_structure(Cell* arg);

}  // namespace velk
