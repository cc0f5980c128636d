#include "core/symbols.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/error.h"
#include "core/storage.h"
#include "core/strings.h"

namespace velk {

Symbol sym_oblist, sym_nil, sym_f, sym_t, sym_quote, sym_lambda, sym_self, sym_super, sym_phantom;
Cell nil_cell, t_cell, oblist_head;
Word last_place = 0;
Word last_place_array = 0;

namespace {

Cell oblist_symbol_cell, f_cell, quote_cell, lambda_cell, self_cell, super_cell;

// Open addressing on the name bytes; a slot holds the newest symbol of that
// name, the one a walk of the oblist from its head would meet first.
std::vector<Symbol*> index_slots;
// Counts occupied slots, not symbols: a newer symbol that takes over a slot leaves it unchanged.
std::size_t index_used = 0;

// FNV-1a at the width of a size_t.
constexpr bool WIDE_HASH = sizeof(std::size_t) >= 8;
constexpr std::size_t FNV_OFFSET = WIDE_HASH ? static_cast<std::size_t>(1469598103934665603ull) : 2166136261u;
constexpr std::size_t FNV_PRIME = WIDE_HASH ? static_cast<std::size_t>(1099511628211ull) : 16777619u;

std::size_t hash_name(const char* name) {
    std::size_t h = FNV_OFFSET;
    for (; *name; name++) h = (h ^ static_cast<unsigned char>(*name)) * FNV_PRIME;
    return h;
}

// Declared ahead because growing and inserting call each other.
void index_insert(Symbol* s, const char* name);

// The table grows with the symbols: counted with their blocks, the old
// table too while its entries move.
void index_grow() {
    std::size_t size = index_slots.empty() ? 1024 : index_slots.size() * 2;
    if (!charge_memory(size * sizeof(Symbol*))) memory_exhausted();
    std::vector<Symbol*> old;
    try {
        old.assign(size, nullptr);
    } catch (const std::bad_alloc&) {
        release_memory(size * sizeof(Symbol*));
        memory_exhausted();
    }
    old.swap(index_slots);
    index_used = 0;
    for (Symbol* s : old)
        if (s) index_insert(s, chain_string(s->name).c_str());
    release_memory(old.size() * sizeof(Symbol*));
}

// Room for one more symbol, made before a new one is linked in, so that a
// growth that fails leaves no symbol on the oblist that the index lacks.
void index_make_room() {
    if ((index_used + 1) * 2 > index_slots.size()) index_grow();
}

void index_insert(Symbol* s, const char* name) {
    index_make_room();
    std::size_t mask = index_slots.size() - 1;
    for (std::size_t i = hash_name(name) & mask;; i = (i + 1) & mask) {
        if (!index_slots[i]) {
            index_slots[i] = s;
            index_used++;
            return;
        }
        if (chain_equals(index_slots[i]->name, name)) {
            index_slots[i] = s;
            return;
        }
    }
}

void link_after_head(Cell* c) {
    init_cdr(c, oblist_head.cdr_tag, oblist_head.cdr);
    set_cdr_cell(&oblist_head, c);
}

void predefine(Symbol* s, Cell* cell, const char* name, Kind kind) {
    Cell* n = make_string(name);
    s->name = cell_of(n->car);
    s->kind = kind;
    set_car_sym(cell, s);
    set_cdr_nil(cell);
    // A static cell is never swept, so it carries the mark a collection
    // would leave on it (the collector counts only the cells it marks).
    cell->mark = 1;
    index_insert(s, name);
}

}  // namespace

Half direct_quote(Cell* cell, Cell* form) {
    current_form = cell;
    return quoted_half(form);
}

// The cell must carry a symbol in its car; the tag is not checked.
bool name_equals(const Cell* oblist_cell, const char* name) { return chain_equals(car_sym(oblist_cell)->name, name); }

void init_symbols(const BuiltinEntry* table) {
    index_slots.clear();
    index_used = 0;
    index_grow();
    for (Symbol* s : predefined_symbols) clear_symbol_record(s);
    // The head exists before the first allocation, since any allocation may
    // collect and the collector starts from it.
    set_car_sym(&oblist_head, &sym_oblist);
    set_cdr_nil(&oblist_head);
    oblist_head.mark = 1;
    sym_oblist.value_tag = TAG_CELL;
    sym_oblist.value = word_of(&oblist_head);
    predefine(&sym_oblist, &oblist_symbol_cell, "oblist", CONSTANT);

    predefine(&sym_nil, &nil_cell, "nil", CONSTANT);
    link_after_head(&nil_cell);
    predefine(&sym_f, &f_cell, "f", CONSTANT);
    link_after_head(&f_cell);
    predefine(&sym_t, &t_cell, "t", CONSTANT);
    sym_t.value_tag = TAG_SYMBOL;
    sym_t.value = word_of(&sym_t);
    link_after_head(&t_cell);
    predefine(&sym_quote, &quote_cell, "quote", FSUBR);
    sym_quote.function_tag = TAG_INT;
    sym_quote.function = reinterpret_cast<Word>(+[](Cell* args) { return is_args_none(args) ? &nil_cell : args; });
    sym_quote.direct = direct_quote;
    link_after_head(&quote_cell);
    predefine(&sym_lambda, &lambda_cell, "lambda", CONSTANT);
    link_after_head(&lambda_cell);
    predefine(&sym_self, &self_cell, "self", CONSTANT);
    link_after_head(&self_cell);
    predefine(&sym_super, &super_cell, "super", CONSTANT);
    link_after_head(&super_cell);

    // The phantom answers for the first argument of an empty argument list:
    // it prints as nil but is neither nil nor on the oblist.
    sym_phantom.name = sym_nil.name;
    sym_phantom.kind = ORDINARY;

    for (const BuiltinEntry* e = table; e->name && e->name[0]; e++) {
        Cell* n = make_string(e->name);
        Protect guard(n);
        Symbol* s = new_symbol();
        s->name = cell_of(n->car);
        s->function_tag = TAG_INT;
        s->function = reinterpret_cast<Word>(e->routine);
        s->direct = e->direct;
        s->arg_mode = e->args;
        s->parent = nullptr;
        s->kind = e->kind;
        Cell* c = new_cell();
        set_car_sym(c, s);
        link_after_head(c);
        index_insert(s, e->name);
    }
}

// An empty slot proves the name absent, since no slot is ever emptied singly.
Symbol* find_symbol(const char* name) {
    std::size_t mask = index_slots.size() - 1;
    for (std::size_t i = hash_name(name) & mask;; i = (i + 1) & mask) {
        Symbol* s = index_slots[i];
        if (!s) return nullptr;
        if (chain_equals(s->name, name)) return s;
    }
}

Cell* intern(const char* name) {
    if (Symbol* s = find_symbol(name)) {
        Cell* c = new_cell();
        set_car_sym(c, s);
        return c;
    }
    index_make_room();
    Cell* n = make_string(name);
    Protect guard(n);
    Symbol* s = new_symbol();
    Cell* c = new_cell();
    s->name = cell_of(n->car);
    s->kind = ORDINARY;
    s->parent = nullptr;
    set_car_sym(c, s);
    link_after_head(c);
    index_insert(s, name);
    return c;
}

}  // namespace velk
