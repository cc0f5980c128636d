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
Cell* new_cell();
void new_cell_pair(Cell** a, Cell** b);
void new_cell_triple(Cell** a, Cell** b, Cell** c);
Symbol* new_symbol();
void protect(Cell* c);
Cell* unprotect();
long collect_garbage();

int protect_depth();
void set_protect_depth(int depth);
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
