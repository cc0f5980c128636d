// Cell store, symbol records, the protect stack and the mark-and-sweep
// collector.
//
// The rooting rule. The machine stack is not scanned: a cell that a C++
// local holds across anything that may allocate (an allocation, an
// evaluation, a built-in's call) must be reachable from a root while it is
// held. The roots are listed where the collector walks them
// (for_each_root, storage.cpp). A local is rooted with a guard whose scope
// is the time it is held; guards nest in strict order, so each pops without
// a test:
//   Protect      one cell on the protect stack
//   ProtectSlot  a protect-stack entry re-pointed as a walk advances
//   KeepValue    a half on the value stack (eval/eval.h)
// and, for the few frames that hold several things at once, a guard of
// that frame's own that cuts its stack back in one step (eval.cpp's
// ArenaFrame, the send's SendFrame); a definition's argument values wait
// on the binding stack, in the entries their bindings will take. Cells
// outside the store are marked MARK_OUTSIDE_STORE (value.h); the collector
// never enters them.
#pragma once

#include "core/value.h"

namespace velk {

constexpr int CELLS_PER_BLOCK = 5461;
constexpr int SYMBOLS_PER_BLOCK = 1365;
constexpr int PROTECT_LIMIT = 64000;
constexpr long GROW_THRESHOLD = 4000;
constexpr int DEFAULT_HEAP_BLOCKS = 16;

// What a prog or loop step looks at after each form, side by side so that
// the step reads both with one load: the fatal stop, and the hint that a go
// or a return may have moved a prog frame (eval/control.cpp).
struct StepFlags {
    bool fatal;
    bool prog_moved;
};
extern StepFlags step_flags;
static_assert(sizeof(StepFlags) == 2);
inline bool& fatal_flag = step_flags.fatal;
// Set with fatal_flag when a failure (memory, a stack) stopped the program
// rather than bye or the console's end.
inline bool stopped_by_failure = false;
extern bool gc_report;

// Head of the array list, a root of the collector; nil when empty.
struct ListHead {
    std::uint8_t tag = TAG_SYMBOL;
    Word word = 0;
};
extern ListHead array_list;

// The binding stack: the saved value of each bound symbol, newest on top. A
// catch keeps its tag's former catch level here as an integer. Cutting the
// depth back drops entries without writing them back.
struct Binding {
    Symbol* symbol;
    Word word;
    std::uint8_t tag;
};
// The prog stack: per running prog or loop, the body it restarts from and
// where a go or a return moved it (a label's cell, or t after a return),
// flagged as moved until the prog has read it.
struct ProgFrame {
    Word position;
    Word body;
    std::uint8_t position_tag;
    std::uint8_t body_tag;
    bool moved;
};
// A native stack of entries that the collector marks as roots. It grows as
// needed; depth is bounded by the evaluation depth, which is guarded. The
// newest entry is reached through a pointer, so that a push or a pop
// scales no index; a growth may move the entries, so what is kept across
// one is a depth.
template <typename Entry>
struct RootStack {
    Entry* entries = nullptr;
    Entry* next = nullptr;   // one past the newest entry
    Entry* limit = nullptr;  // one past the room
    void grow();
    int depth() const { return static_cast<int>(next - entries); }
    void cut_to(int depth) { next = entries + depth; }
    bool has_room() const { return next != limit; }
    // The growth takes e with it, so that a caller keeps nothing of e
    // across a call.
    void push(Entry e) {
        if (has_room()) [[likely]] {
            *next++ = e;
        } else {
            grow_and_push(e);
        }
    }
    [[gnu::noinline]] void grow_and_push(Entry e) {
        grow();
        *next++ = e;
    }
};
extern RootStack<Binding> binding_stack;
extern RootStack<ProgFrame> prog_stack;
// Values held outside cells: a value computed while the next argument form
// is evaluated, an object's self and super during a send.
extern RootStack<Half> value_stack;
// Argument lists of the built-ins that keep no argument cell and no pointer
// to one once they return: cells taken and given back in stack order, their
// car halves marked as roots while in use. The collector never enters an
// arena cell itself (its mark byte stays MARK_OUTSIDE_STORE).
constexpr int ARG_ARENA_CELLS = 65536;
extern Cell arg_arena[ARG_ARENA_CELLS];
extern int arg_arena_top;
// What the top level does before each form: both stacks emptied, nothing
// written back.
void empty_binding_and_prog_stacks();

// The heap's limit, set before init_storage.
extern int heap_block_limit;
// The stress switch, a debugging aid that may be thrown at any time:
// collect every `every` allocations; 0 turns it off.
void set_gc_stress(unsigned every);

void init_storage();
// Every block of cells, symbols or array elements comes from here: null when
// the process may not have that much more (see memory_limit.h) or the
// allocator has none. Blocks are never given back. A zeroed block's pages
// come from the system already cleared where the allocator maps them.
void* take_memory(std::size_t bytes, bool zeroed = false);
// Memory outside the blocks that grows with a program's data (a long
// line, a long token) is counted against the same budget: false when
// `bytes` more would pass it. The charge stays until released.
bool charge_memory(std::size_t bytes);
void release_memory(std::size_t bytes);
// "Cannot get memory !!", fatal_flag set, and the computation unwound.
[[noreturn]] void memory_exhausted();
// Gives every block back, for a host that starts interpreters again and
// again (the fuzz targets); the running program never calls it.
void release_storage();

// The free cells are the cells of the blocks without the live mark, handed
// out from the sweep's position downwards: from the newest block's last
// cell to the first block's first, the order in which a sweep pushing each
// freed cell on a free list would hand them out. The collector only marks;
// allocation passes the cells marked live until it meets a free one, so
// each cell is swept once, when the allocation reaches it. A cell taken
// gets mark 0. Each full collection gives the live cells the other of two
// live marks, so the sweep reads the marks it passes and writes none: a
// mark of the full collection before is as free as 0. A young collection
// keeps the live mark: the cells that carry it (the old ones) stay taken
// and are not walked again, and only the cells taken since (mark 0) are
// marked or freed; a write into an old cell is remembered for it (value.h's
// write barrier). The collector runs only when the sweep has passed the
// first block's start (or at every step under the stress switch). A sentinel cell that is never
// free lies before each block's first cell, so the inline paths below make
// one test for a live cell and a block's start; under the stress switch the
// position is kept aside and sweep_next names a sentinel of its own, so
// that they send every allocation the slow way.
extern Cell* sweep_next;
// The marks of cells outside the store (value.h); the live marks are there.
constexpr std::uint8_t OUTSIDE_MARKS = 0x07;
static_assert((MARK_VALUE_CELL | MARK_SHARED_FLOAT | MARK_OUTSIDE_STORE | 1) == OUTSIDE_MARKS);
// A cell is taken (live, or outside the store) when its mark has one of
// these bits: the outside marks and the current live mark.
extern std::uint8_t stop_marks;
inline bool is_taken_mark(std::uint8_t mark) { return mark & stop_marks; }
// The next free cell below the live ones at sweep_next, or null when the
// blocks are used up: no collection runs.
Cell* take_after_live();
// A cell with car_tag 0 and its cdr nil.
Cell* new_cell_slow();
// The free cell at the sweep's position, or null when a live cell or a
// block's start lies there. A caller that holds values meanwhile goes the
// slow way (take_after_live, then the collection) out of line, so that
// nothing of its own is kept across a call on its common path.
inline Cell* take_free_cell_at_sweep() {
    Cell* c = sweep_next;
    if (is_taken_mark(c->mark)) [[unlikely]]
        return nullptr;
    c->mark = 0;
    sweep_next = c - 1;
    return c;
}
// A free cell with its fields as they were (the caller writes all of them),
// or null when taking one means collecting first: a caller holding values
// outside any cell roots them only then.
inline Cell* take_free_cell() {
    if (Cell* c = take_free_cell_at_sweep()) return c;
    return take_after_live();
}
inline void clear_new_cell(Cell* c) {
    c->car_tag = 0;
    c->mark = 0;
    set_cdr_nil(c);
}
// A cell with car_tag 0 and its cdr nil.
inline Cell* new_cell() {
    Cell* c = take_free_cell();
    if (!c) return new_cell_slow();
    clear_new_cell(c);
    return c;
}
void new_cell_pair_slow(Cell** a, Cell** b);
inline void new_cell_pair(Cell** a, Cell** b) {
    Cell* c = sweep_next;
    // c - 1 is at least the block's sentinel when c is free.
    if (is_taken_mark(c->mark) || is_taken_mark(c[-1].mark)) return new_cell_pair_slow(a, b);
    sweep_next = c - 2;
    clear_new_cell(c);
    clear_new_cell(c - 1);
    *a = c;
    *b = c - 1;
}
void new_cell_triple(Cell** a, Cell** b, Cell** c);
Symbol* new_symbol();
// Every field nil, no name, catch level -1, both cell views in place.
void clear_symbol_record(Symbol* s);
// A full collection: every live cell marked again, the count exact.
long collect_garbage();
// The collection an allocation runs when the free cells are used up: a
// young one where it frees enough, else a full one (storage.cpp).
long collect_when_out_of_cells();
// Changes whenever cells may have been freed (each collection, the storage
// given back): whoever remembers a cell without rooting it checks it.
extern unsigned long reclaim_count;

// The protect stack, inline because every evaluation step pushes and pops.
extern Cell* protect_stack[PROTECT_LIMIT];
extern int protect_top;
[[noreturn]] void protect_overflow();
Cell* protect_underflow();

inline void protect(Cell* c) {
    if (protect_top >= PROTECT_LIMIT) protect_overflow();
    protect_stack[protect_top++] = c;
}

inline Cell* unprotect() {
    if (protect_top == 0) return protect_underflow();
    return protect_stack[--protect_top];
}

inline int protect_depth() { return protect_top; }
inline void set_protect_depth(int depth) { protect_top = depth; }
int block_count();
long free_cell_count();
bool in_cell_store(const void* p);

// A protected local: pushed on construction, popped on scope exit, in order.
class Protect {
public:
    explicit Protect(Cell* c) { protect(c); }
    // Guards nest in strict order, so the pop cannot underflow.
    ~Protect() { protect_top--; }
    Protect(const Protect&) = delete;
    Protect& operator=(const Protect&) = delete;
};

// A protect-stack entry whose cell can be replaced in place.
class ProtectSlot {
public:
    explicit ProtectSlot(Cell* c) : index_(protect_depth()) { protect(c); }
    ~ProtectSlot() { protect_top--; }
    // Guards nest in strict order, so the entries above this slot are gone
    // whenever control is back in this frame.
    void set(Cell* c) { protect_stack[index_] = c; }
    ProtectSlot(const ProtectSlot&) = delete;
    ProtectSlot& operator=(const ProtectSlot&) = delete;

private:
    int index_;
};

}  // namespace velk
