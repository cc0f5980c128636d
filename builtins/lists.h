// List functions and type predicates.
#pragma once

#include "core/value.h"

namespace velk {

// clang-format off
// The accessors c[ad]{1,4}r: each routine walks the path its name spells.
#define VELK_ACCESSORS(X)                            \
    X("car", car, SUBR, ARGS_IN_ARENA, DIRECT)       \
    X("cdr", cdr, SUBR, ARGS_IN_ARENA, DIRECT)       \
    X("caar", caar, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X("cadr", cadr, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X("cdar", cdar, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X("cddr", cddr, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X("caaar", caaar, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("caadr", caadr, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("cadar", cadar, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("caddr", caddr, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("cdaar", cdaar, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("cdadr", cdadr, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("cddar", cddar, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("cdddr", cdddr, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("caaaar", caaaar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("caaadr", caaadr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("caadar", caadar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("caaddr", caaddr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cadaar", cadaar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cadadr", cadadr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("caddar", caddar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cadddr", cadddr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cdaaar", cdaaar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cdaadr", cdaadr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cdadar", cdadar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cdaddr", cdaddr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cddaar", cddaar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cddadr", cddadr, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cdddar", cdddar, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("cddddr", cddddr, SUBR, ARGS_IN_ARENA, DIRECT)

// The ordinals, construction and the type predicates.
#define VELK_LIST_BUILTINS(X)                             \
    X("first", car, SUBR, ARGS_IN_ARENA, DIRECT)          \
    X("second", cadr, SUBR, ARGS_IN_ARENA, DIRECT)        \
    X("third", caddr, SUBR, ARGS_IN_ARENA, DIRECT)        \
    X("fourth", cadddr, SUBR, ARGS_IN_ARENA, NO_DIRECT)   \
    X("fifth", fifth, SUBR, ARGS_ON_HEAP, NO_DIRECT)      \
    X("sixth", sixth, SUBR, ARGS_ON_HEAP, NO_DIRECT)      \
    X("seventh", seventh, SUBR, ARGS_ON_HEAP, NO_DIRECT)  \
    X("eighth", eighth, SUBR, ARGS_ON_HEAP, NO_DIRECT)    \
    X("ninth", ninth, SUBR, ARGS_ON_HEAP, NO_DIRECT)      \
    X("tenth", tenth, SUBR, ARGS_ON_HEAP, NO_DIRECT)      \
    X("nth", nth, SUBR, ARGS_ON_HEAP, DIRECT)             \
    X("nthcdr", nthcdr, SUBR, ARGS_ON_HEAP, NO_DIRECT)    \
    X("cons", cons, SUBR, ARGS_IN_ARENA, DIRECT)          \
    X("list", list, SUBR, ARGS_ON_HEAP, DIRECT)           \
    X("null", null, SUBR, ARGS_IN_ARENA, DIRECT)          \
    X("listp", listp, SUBR, ARGS_IN_ARENA, DIRECT)     \
    X("atom", atom, SUBR, ARGS_IN_ARENA, DIRECT)          \
    X("symbolp", symbolp, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("numberp", numberp, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("stringp", stringp, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("arrayp", arrayp, SUBR, ARGS_ON_HEAP, NO_DIRECT)    \
    X("objectp", objectp, SUBR, ARGS_ON_HEAP, NO_DIRECT)  \
    X("not", null, SUBR, ARGS_IN_ARENA, DIRECT)

// Functions of whole lists; registered after and/or.
#define VELK_WHOLE_LIST_BUILTINS(X)                       \
    X("last", last, SUBR, ARGS_ON_HEAP, DIRECT)        \
    X("length", length, SUBR, ARGS_IN_ARENA, DIRECT)   \
    X("member", member, SUBR, ARGS_ON_HEAP, DIRECT)       \
    X("copy", copy, SUBR, ARGS_ON_HEAP, NO_DIRECT)        \
    X("reverse", reverse, SUBR, ARGS_IN_ARENA, DIRECT) \
    X("append", append, SUBR, ARGS_ON_HEAP, NO_DIRECT)    \
    X("nconc", nconc, SUBR, ARGS_ON_HEAP, NO_DIRECT)      \
    X("assoc", assoc, SUBR, ARGS_ON_HEAP, DIRECT)         \
    X("pair", pair, SUBR, ARGS_ON_HEAP, NO_DIRECT)        \
    X("rplaca", rplaca, SUBR, ARGS_ON_HEAP, DIRECT)       \
    X("rplacd", rplacd, SUBR, ARGS_ON_HEAP, DIRECT)       \
    X("delete", delete, SUBR, ARGS_ON_HEAP, NO_DIRECT)    \
    X("subst", subst, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_ACCESSORS(VELK_DECLARE_BUILTIN)
VELK_LIST_BUILTINS(VELK_DECLARE_BUILTIN)
VELK_WHOLE_LIST_BUILTINS(VELK_DECLARE_BUILTIN)

// A copy of every cell of the list the car half of `arg` carries.
Cell* copy_structure(Cell* arg);

}  // namespace velk
