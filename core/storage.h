// Cell store, symbol records, the protect stack and the mark-and-sweep
// collector. The machine stack is not scanned: a cell held only by a C++
// local across an allocation or an evaluation must be protected.
#pragma once

#include "core/value.h"

namespace velk {

constexpr int CELLS_PER_BLOCK = 5461;
constexpr int SYMBOLS_PER_BLOCK = 1365;
constexpr int PROTECT_LIMIT = 64000;
constexpr long GROW_THRESHOLD = 4000;
constexpr int DEFAULT_HEAP_BLOCKS = 16;

extern bool fatal_flag;
extern bool gc_report;

// Heads of the collector's list roots; nil when empty.
struct ListHead {
    std::uint8_t tag = TAG_SYMBOL;
    Word word = 0;
};
extern ListHead prog_stack, binding_stack, array_list;

// Heap limits and debugging switches, set before init_storage.
extern int heap_block_limit;
extern unsigned gc_stress_interval;  // collect every N allocations; 0 = off

void init_storage();
// Gives every block back, for a host that starts interpreters again and
// again (the fuzz targets); the running program never calls it.
void release_storage();

// The free list: null when empty. Allocation is a pop; the collector runs
// only when the list is empty (or at every step under the stress switch).
extern Cell* free_list;
Cell* new_cell_slow();
inline Cell* new_cell() {
    Cell* c = free_list;
    if (!c || gc_stress_interval) return new_cell_slow();
    free_list = c->cdr_tag == TAG_CELL ? cell_of(c->cdr) : nullptr;
    set_cdr_nil(c);
    return c;
}
void new_cell_pair(Cell** a, Cell** b);
void new_cell_triple(Cell** a, Cell** b, Cell** c);
Symbol* new_symbol();
long collect_garbage();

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
    ~Protect() { unprotect(); }
    Protect(const Protect&) = delete;
    Protect& operator=(const Protect&) = delete;
};

}  // namespace velk
