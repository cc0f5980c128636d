// Values, cells and symbol records: the one representation every subsystem
// reads and writes directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velk {

using Word = std::uintptr_t;
// A word of 8 bytes holds a double and leaves room for more tag bytes in a
// symbol record's first cell view; a word of 4 does neither.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define VELK_WIDE_WORD 1
#else
#define VELK_WIDE_WORD 0
#endif

enum Tag : std::uint8_t {
    TAG_INT = 0,
    TAG_ARRAY = 1,
    TAG_SYMBOL = 2,
    TAG_STRING = 3,
    TAG_FLOAT = 4,
    TAG_CELL = 8,
};

enum Kind : std::uint8_t {
    ORDINARY = 8,
    CONSTANT = 24,
    SUBR = 40,
    FSUBR = 56,
    EXPR = 72,
    FEXPR = 88,
    MACRO = 104,
    CLASS = 120,
    INSTANCE = 121,
};

// How a built-in takes its arguments: an FSUBR gets its argument forms; a
// SUBR that keeps no argument cell once it returns (it may answer one,
// which is then copied) gets its values in the arena, any other SUBR in
// fresh heap cells.
enum ArgPassing : std::uint8_t { ARGS_ON_HEAP, ARGS_IN_ARENA, ARGS_AS_FORMS };

// Where a word holds a double, a float half carries the double in its word
// and needs no box; where it is narrower, the word points to a box cell.
#define VELK_UNBOXED_FLOATS VELK_WIDE_WORD

// A cell holds two halves (tag, word). The collector follows a word as a cell
// pointer exactly when its tag is above TAG_SYMBOL, except a float's word
// where that is the double itself.
struct Cell {
    std::uint8_t car_tag;
    std::uint8_t cdr_tag;
    std::uint8_t mark;
    Word car;
    Word cdr;
};

struct Symbol;
using Builtin = Cell* (*)(Cell* args);
// A family's list of built-ins holds one row per registry entry, in
// registration order: X(name, routine, kind, passing, direct), where the
// routine is bi_<routine> and direct is DIRECT when direct_<routine> is the
// entry's second entry (below), else NO_DIRECT. The registry makes its
// table from these rows and each family declares its routines from them.
#define VELK_DECLARE_BUILTIN(name, routine, kind, passing, direct) \
    Cell* bi_##routine(Cell* args);                                \
    VELK_DECLARE_##direct(routine)
#define VELK_DECLARE_DIRECT(routine) Half direct_##routine(Cell* cell, Cell* form);
#define VELK_DECLARE_NO_DIRECT(routine)

// One half of a cell on its own: a value held outside any cell. Whoever
// holds one across an allocation roots it (the value stack).
struct Half {
    Word word;
    Word tag;  // a whole word: a half is returned in two registers, untouched
};
// A built-in's second entry, for callers that want the value as a half: it
// evaluates the argument forms of `form` itself, so the call needs no
// argument list and no carrier for its result. `cell` carries the form.
using DirectCall = Half (*)(Cell* cell, Cell* form);

// Four of the field tags fill the padding before the car word where words are
// wide; where they are narrow, only one fits there.
#define VELK_SYMBOL_MORE_TAGS          \
    std::uint8_t function_tag;         \
    std::uint8_t instance_vars_tag;    \
    std::uint8_t instance_methods_tag; \
    std::uint8_t plist_tag;

// The first bytes of a symbol record have the layout of a Cell, so the nil
// record can stand wherever a cell may: as a list end and as an empty argument
// list. Read as a cell, nil has car tag TAG_SYMBOL, cdr tag CONSTANT (its
// kind), mark 1; its car word is the phantom record and its cdr word is never
// the nil record, so an empty argument list has neither the shape of one
// argument nor a first argument that is nil.
//
// The next ones are a second cell view, the value cell: its car half is
// the symbol's value and its cdr half nil. Evaluating a variable answers this
// cell instead of a fresh copy, so whoever undoes a binding after an
// evaluation must first detach a result that may be such a cell.
struct Symbol {
    std::uint8_t view_tag;  // always TAG_SYMBOL
    std::uint8_t kind;
    std::uint8_t mark;  // always 1
    std::uint8_t class_vars_tag;
#if VELK_WIDE_WORD
    VELK_SYMBOL_MORE_TAGS
#endif
    Word as_cell_car;
    Word as_cell_cdr;
    std::uint8_t value_tag;
    std::uint8_t value_cdr_tag;  // always TAG_SYMBOL
    std::uint8_t value_mark;     // always MARK_VALUE_CELL
    Word value;
    Word value_cdr;  // always the nil record
#if !VELK_WIDE_WORD
    VELK_SYMBOL_MORE_TAGS
#endif
    Cell* name;  // chunk chain, never changed
    Word class_vars;
    Word function;
    Word instance_vars;
    Word instance_methods;
    Symbol* parent;  // never traced
    Word plist;
    std::int32_t catch_level;
    std::uint8_t arg_mode;  // a built-in's ArgPassing, from the registry
    DirectCall direct;      // a built-in's direct entry, or null
};

static_assert(offsetof(Symbol, view_tag) == offsetof(Cell, car_tag));
static_assert(offsetof(Symbol, kind) == offsetof(Cell, cdr_tag));
static_assert(offsetof(Symbol, mark) == offsetof(Cell, mark));
static_assert(offsetof(Symbol, as_cell_car) == offsetof(Cell, car));
static_assert(offsetof(Symbol, as_cell_cdr) == offsetof(Cell, cdr));
constexpr std::size_t VALUE_CELL_OFFSET = offsetof(Symbol, value_tag);
static_assert(offsetof(Symbol, value_cdr_tag) == VALUE_CELL_OFFSET + offsetof(Cell, cdr_tag));
static_assert(offsetof(Symbol, value_mark) == VALUE_CELL_OFFSET + offsetof(Cell, mark));
static_assert(offsetof(Symbol, value) == VALUE_CELL_OFFSET + offsetof(Cell, car));
static_assert(offsetof(Symbol, value_cdr) == VALUE_CELL_OFFSET + offsetof(Cell, cdr));

// Mark bytes of cells outside the cell store that the collector never enters
// and never clears: value cells (the value is kept alive through its symbol)
// and the shared boxes of small whole floats with their carriers (which point
// to nothing the collector keeps). A heap cell's mark is 0 or one of the
// collector's live marks (storage.h), never one of these.
constexpr std::uint8_t MARK_VALUE_CELL = 2;
constexpr std::uint8_t MARK_SHARED_FLOAT = 3;
// Any other cell outside the store that may be reached from a root: the
// arena's argument cells, a send's call made in its native frame, the
// cells current_form may name after a call, the shared chains of the
// one-character strings. Whatever such a cell holds is
// kept alive by something else (the arena's car halves are marked as
// roots), so the collector stops at it.
constexpr std::uint8_t MARK_OUTSIDE_STORE = 4;

inline Cell* value_cell(Symbol* s) { return reinterpret_cast<Cell*>(reinterpret_cast<char*>(s) + VALUE_CELL_OFFSET); }
inline bool is_value_cell(const Cell* c) { return c->mark == MARK_VALUE_CELL; }

// Predefined symbols and their static cells (defined in symbols.cpp).
extern Symbol sym_oblist, sym_nil, sym_f, sym_t, sym_quote, sym_lambda, sym_self, sym_super;
// The first argument of an empty argument list: a record on no list.
extern Symbol sym_phantom;
// The symbol records outside the symbol blocks.
inline Symbol* const predefined_symbols[] = {&sym_oblist, &sym_nil,  &sym_f,     &sym_t,      &sym_quote,
                                             &sym_lambda, &sym_self, &sym_super, &sym_phantom};
extern Cell nil_cell, t_cell;
extern Cell oblist_head;

inline Word NIL() { return reinterpret_cast<Word>(&sym_nil); }
inline Cell* nil_record_as_cell() { return reinterpret_cast<Cell*>(&sym_nil); }

inline bool is_nil_word(Word w) { return w == reinterpret_cast<Word>(&sym_nil); }
inline Cell* cell_of(Word w) { return reinterpret_cast<Cell*>(w); }
inline Symbol* sym_of(Word w) { return reinterpret_cast<Symbol*>(w); }
inline Word word_of(const void* p) { return reinterpret_cast<Word>(p); }

// Whether the collector follows a word of this tag as a cell pointer, for
// every byte, from a table: one load in the marker's loop.
struct TracedTags {
    bool traced[256];
};
constexpr TracedTags make_traced_tags() {
    TracedTags t{};
    for (int tag = 0; tag < 256; tag++)
        t.traced[tag] = static_cast<std::int8_t>(tag) > TAG_SYMBOL && (!VELK_UNBOXED_FLOATS || tag != TAG_FLOAT);
    return t;
}
inline constexpr TracedTags TRACED_TAGS = make_traced_tags();
inline bool is_traced_tag(std::uint8_t tag) { return TRACED_TAGS.traced[tag]; }

// The live marks of the collector, which alternate (storage.h), and the
// mark added to an old cell's on the remembered set.
constexpr std::uint8_t FIRST_LIVE_MARK = 0x08;
constexpr std::uint8_t LIVE_MARKS = FIRST_LIVE_MARK | 0x10;
constexpr std::uint8_t REMEMBERED_MARK = 0x20;

// The write barrier. A cell that lived through a collection is old: it
// carries the live mark, and a young collection does not walk it again
// (storage.h). A write into an old cell puts that cell on the remembered
// set, from which the next young collection marks. So every write of a half
// into a cell that may have lived through an allocation goes through
// set_car, set_cdr or copy_car; the init_ forms skip the test and serve
// only cells taken since the last allocation (or outside the store), and so
// hold nothing old. Only free cells carry the other live mark, and nothing
// writes those, so either live mark means old.
void remember_old_cell(Cell* c);
inline void write_barrier(Cell* c) {
    if (c->mark & LIVE_MARKS) [[unlikely]]
        remember_old_cell(c);
}

inline void init_car(Cell* c, std::uint8_t tag, Word w) {
    c->car_tag = tag;
    c->car = w;
}
inline void init_cdr(Cell* c, std::uint8_t tag, Word w) {
    c->cdr_tag = tag;
    c->cdr = w;
}
inline void set_car(Cell* c, std::uint8_t tag, Word w) {
    write_barrier(c);
    init_car(c, tag, w);
}
inline void set_cdr(Cell* c, std::uint8_t tag, Word w) {
    write_barrier(c);
    init_cdr(c, tag, w);
}
inline void set_car_cell(Cell* c, Cell* p) { set_car(c, TAG_CELL, word_of(p)); }
inline void set_cdr_cell(Cell* c, Cell* p) { set_cdr(c, TAG_CELL, word_of(p)); }
inline void set_car_sym(Cell* c, Symbol* s) { init_car(c, TAG_SYMBOL, word_of(s)); }
inline void set_cdr_nil(Cell* c) { init_cdr(c, TAG_SYMBOL, NIL()); }
inline void copy_car(Cell* dst, const Cell* src) { set_car(dst, src->car_tag, src->car); }
inline void init_copy_car(Cell* dst, const Cell* src) { init_car(dst, src->car_tag, src->car); }

// Argument-list shapes, tested exactly as the routines test them.
inline bool car_is_nil(const Cell* c) { return c->car_tag == TAG_SYMBOL && is_nil_word(c->car); }
inline bool car_is_list(const Cell* c) { return c->car_tag == TAG_CELL; }
inline Cell* car_cell(const Cell* c) { return cell_of(c->car); }
inline Cell* cdr_cell(const Cell* c) { return cell_of(c->cdr); }
inline Symbol* car_sym(const Cell* c) { return sym_of(c->car); }
inline bool is_args_none(const Cell* args) { return args == nil_record_as_cell(); }

inline std::int32_t int_of(Word w) { return static_cast<std::int32_t>(static_cast<std::intptr_t>(w)); }
inline Word int_word(std::int32_t n) { return static_cast<Word>(static_cast<std::intptr_t>(n)); }

#if VELK_UNBOXED_FLOATS
static_assert(sizeof(Word) == sizeof(double));
// The word of a float half: the double's bits.
constexpr Word float_word(double d) { return __builtin_bit_cast(Word, d); }
inline double float_word_value(Word w) { return __builtin_bit_cast(double, w); }
#else
// A float box keeps the double in its car and cdr words together, the car
// word holding the double's first bytes; both of its tags are 0, so the
// collector follows neither word.
struct BoxWords {
    Word car;
    Word cdr;
};
static_assert(sizeof(BoxWords) == sizeof(double));
constexpr BoxWords box_words(double d) { return __builtin_bit_cast(BoxWords, d); }
inline double box_double(const Cell* box) { return __builtin_bit_cast(double, BoxWords{box->car, box->cdr}); }
inline void fill_box(Cell* box, double d) {
    BoxWords w = box_words(d);
    box->car_tag = 0;
    box->cdr_tag = 0;
    box->car = w.car;
    box->cdr = w.cdr;
}
// The number a float half's word stands for: its box's double.
inline double float_word_value(Word w) { return box_double(cell_of(w)); }
#endif
inline double float_of(const Cell* carrier) { return float_word_value(carrier->car); }

// An array block: header cell with (TAG_INT, n), then n element cells.
inline std::int32_t array_count(Word block) { return int_of(cell_of(block)->car); }
inline Cell* array_element(Word block, std::int32_t i) { return cell_of(block) + 1 + i; }
// The header's cdr half says whether a slot has ever held a value the
// collector follows (TAG_INT then, nil before), so that an array of numbers
// and symbols costs a collection nothing.
inline bool array_may_hold_cells(Word block) { return cell_of(block)->cdr_tag == TAG_INT; }
// What every store into a slot notes, with the stored value's tag.
inline void note_array_store(Word block, std::uint8_t tag) {
    if (is_traced_tag(tag)) set_cdr(cell_of(block), TAG_INT, 1);
}

// The place the last place-recording accessor read, for setf: a half of a
// cell, or an array's slot (a car half) with its array block.
struct Place {
    Cell* cell;
    bool car_half;
    Word array;
};
// Kept in one word, so that the accessors (car, cdr and kin) note a place
// with one store: a cell's address has its two low bits clear, the lower
// set for a cdr half, the upper for an array's slot, whose block is then
// last_place_array.
extern Word last_place;
extern Word last_place_array;
static_assert(alignof(Cell) >= 4);
inline void note_place(const Cell* c, bool car_half) { last_place = word_of(c) | (car_half ? 0 : 1); }
inline void note_array_place(const Cell* element, Word block) {
    last_place = word_of(element) | 2;
    last_place_array = block;
}
inline void forget_place() { last_place = 0; }
inline Place noted_place() {
    Word w = last_place;
    return {cell_of(w & ~Word{3}), (w & 1) == 0, (w & 2) ? last_place_array : 0};
}

}  // namespace velk
