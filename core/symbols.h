// The oblist and the built-in registry. Every symbol is on the oblist once;
// a hash index finds names without walking it, and never changes its order.
#pragma once

#include "core/value.h"

namespace velk {

struct BuiltinEntry {
    const char* name;
    Kind kind;
    ArgPassing args;
    Builtin routine;
    DirectCall direct = nullptr;
};

// Makes the predefined symbols and registers `table` (ended by an entry with
// an empty name) in order.
void init_symbols(const BuiltinEntry* table);

// A cell carrying the symbol of that name, made if there is none.
Cell* intern(const char* name);
// The symbol of that name, or null; makes nothing.
Symbol* find_symbol(const char* name);
bool name_equals(const Cell* oblist_cell, const char* name);

inline Builtin routine_of(const Symbol* s) { return reinterpret_cast<Builtin>(s->function); }

// quote's value for its form: the first quoted datum, nil without one.
// quote is a built-in that no definition, class or instance can replace, so
// an evaluator may read a quoted form in place.
inline Half quoted_half(const Cell* form) {
    if (form->cdr_tag != TAG_CELL) return {NIL(), TAG_SYMBOL};
    const Cell* quoted = cdr_cell(form);
    return {quoted->car, quoted->car_tag};
}
Half direct_quote(Cell* cell, Cell* form);

}  // namespace velk
