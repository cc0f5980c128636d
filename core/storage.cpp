#include "core/storage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/args.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory_limit.h"

namespace velk {

StepFlags step_flags = {false, false};
bool gc_report = false;
ListHead array_list;
RootStack<Binding> binding_stack;
RootStack<ProgFrame> prog_stack;
RootStack<Half> value_stack;
Cell arg_arena[ARG_ARENA_CELLS];
int arg_arena_top = 0;

template <typename Entry>
void RootStack<Entry>::grow() {
    int wanted = capacity ? capacity * 2 : 1024;
    auto* bigger = static_cast<Entry*>(std::realloc(entries, sizeof(Entry) * wanted));
    if (!bigger) {
        {
            ReportScope report;
            console_write("Cannot get memory !!\n");
        }
        fatal_flag = true;
        stopped_by_failure = true;
        throw FatalStop{};
    }
    entries = bigger;
    capacity = wanted;
}
template struct RootStack<Binding>;
template struct RootStack<ProgFrame>;
template struct RootStack<Half>;

void empty_binding_and_prog_stacks() {
    binding_stack.top = 0;
    prog_stack.top = 0;
}
Cell* free_list = nullptr;
Cell* protect_stack[PROTECT_LIMIT];
int protect_top = 0;
int heap_block_limit = DEFAULT_HEAP_BLOCKS;

namespace {

unsigned gc_stress_interval = 0;

std::vector<Cell*> blocks;
std::vector<Symbol*> symbol_blocks;
// Symbols are never freed: records are taken from the newest block in order,
// each cleared only when taken, so a block's untouched pages stay unmapped.
int symbols_taken = SYMBOLS_PER_BLOCK;
unsigned long allocations = 0;
std::size_t block_bytes_taken = 0;

// Pending car links of the marker. It is fixed, so that marking needs no
// memory when memory has run out: a car that finds it full is left for the
// rescan, its cell being marked already.
constexpr int MARK_STACK_SIZE = 1 << 16;
Cell* mark_stack[MARK_STACK_SIZE];
int mark_top = 0;
bool mark_overflowed = false;

}  // namespace

// The first blocks are taken unchecked, so that start-up reads no limits;
// there a failing malloc is the only refusal, and the margin of the budget
// covers them.
constexpr std::size_t UNCHECKED_BLOCK_BYTES = 8u << 20;

void* take_memory(std::size_t bytes) {
    if (bytes > UNCHECKED_BLOCK_BYTES - std::min(block_bytes_taken, UNCHECKED_BLOCK_BYTES)) {
        std::size_t budget = block_memory_budget(block_bytes_taken);
        if (bytes > budget || block_bytes_taken > budget - bytes) return nullptr;
    }
    void* p = std::malloc(bytes);
    if (p) block_bytes_taken += bytes;
    return p;
}

namespace {

void out_of_memory() {
    {
        ReportScope report;
        console_write("Cannot get memory !!\n");
    }
    fatal_flag = true;
    stopped_by_failure = true;
}

void thread_block(Cell* block) {
    for (int i = 0; i < CELLS_PER_BLOCK; i++) {
        Cell* c = block + i;
        c->car_tag = 0;
        c->mark = 0;
        c->car = 0;
        if (free_list) {
            set_cdr_cell(c, free_list);
        } else {
            set_cdr_nil(c);
        }
        free_list = c;
    }
}

bool add_block() {
    if (static_cast<int>(blocks.size()) >= heap_block_limit) return false;
    // A block holds a fixed count of cells, whatever a cell's size, so
    // programs meet the collector at the same points on every machine.
    auto* block = static_cast<Cell*>(take_memory(sizeof(Cell) * CELLS_PER_BLOCK));
    if (!block) return false;
    blocks.push_back(block);
    thread_block(block);
    return true;
}

Symbol* make_symbol_block() {
    auto* block = static_cast<Symbol*>(take_memory(sizeof(Symbol) * SYMBOLS_PER_BLOCK));
    if (!block) return nullptr;
    symbol_blocks.push_back(block);
    symbols_taken = 0;
    return block;
}

// The free list ran out (or holds fewer than `needed` cells): collect, and
// grow when the collection left fewer than 4000 free cells.
void refill(int needed) {
    free_list = nullptr;
    long freed = collect_garbage();
    if (freed < GROW_THRESHOLD && !add_block()) out_of_memory();
    int available = 0;
    for (Cell* c = free_list; c && available < needed; c = c->cdr_tag == TAG_CELL ? cell_of(c->cdr) : nullptr)
        available++;
    if (available < needed) throw FatalStop{};
}

// The list kept aside under the stress switch. Storage's own routines see
// it in free_list while a ListInView lives; the outermost one puts it aside
// again when it goes (also when the routine throws).
Cell* list_aside = nullptr;
bool list_in_view = false;

class ListInView {
public:
    ListInView() : outermost_(!list_in_view) {
        if (!outermost_) return;
        list_in_view = true;
        if (list_aside) {
            free_list = list_aside;
            list_aside = nullptr;
        }
    }
    ~ListInView() {
        if (!outermost_) return;
        list_in_view = false;
        if (gc_stress_interval) {
            list_aside = free_list;
            free_list = nullptr;
        }
    }
    ListInView(const ListInView&) = delete;
    ListInView& operator=(const ListInView&) = delete;

private:
    bool outermost_;
};

inline Cell* pop_free() {
    Cell* c = free_list;
    free_list = c->cdr_tag == TAG_CELL ? cell_of(c->cdr) : nullptr;
    set_cdr_nil(c);
    return c;
}

inline void before_allocation() {
    if (gc_stress_interval && ++allocations % gc_stress_interval == 0) {
        bool report = gc_report;
        gc_report = false;
        collect_garbage();
        gc_report = report;
    }
}

void mark_from(Cell* p) {
    for (;;) {
        if (!p->mark) {
            p->mark = 1;
            // A car already marked (a shared float's box, a list seen
            // before) is never pushed.
            if (static_cast<std::int8_t>(p->car_tag) > TAG_SYMBOL) {
                Cell* car = cell_of(p->car);
                if (!car->mark) {
                    // A float's box holds no reference (fill_box is the only
                    // writer of a box): it is marked here rather than pushed.
                    if (p->car_tag == TAG_FLOAT) {
                        car->mark = 1;
                    } else if (mark_top < MARK_STACK_SIZE) {
                        mark_stack[mark_top++] = car;
                    } else {
                        mark_overflowed = true;
                    }
                }
            }
            if (static_cast<std::int8_t>(p->cdr_tag) > TAG_SYMBOL) {
                p = cell_of(p->cdr);
                continue;
            }
        }
        if (mark_top == 0) return;
        p = mark_stack[--mark_top];
    }
}

// The stack is full only deep inside a walk, where every cell is in a
// block: a marked block cell with an unmarked car is one left behind.
void mark_left_behind() {
    while (mark_overflowed) {
        mark_overflowed = false;
        for (Cell* block : blocks)
            for (Cell* c = block; c < block + CELLS_PER_BLOCK; c++)
                if (c->mark && static_cast<std::int8_t>(c->car_tag) > TAG_SYMBOL && !cell_of(c->car)->mark)
                    mark_from(cell_of(c->car));
    }
}

// Most roots name cells marked already (the stacks of a deep recursion
// hold the same few lists over and over): those cost no call.
inline void mark_root(Cell* c) {
    if (!c->mark) mark_from(c);
}

inline void mark_field(std::uint8_t tag, Word w) {
    if (static_cast<std::int8_t>(tag) > TAG_SYMBOL) mark_root(cell_of(w));
}

void mark_oblist() {
    for (Cell* c = &oblist_head;; c = cdr_cell(c)) {
        c->mark = 1;
        Symbol* s = car_sym(c);
        if (s->name) mark_from(s->name);
        mark_field(s->value_tag, s->value);
        mark_field(s->class_vars_tag, s->class_vars);
        mark_field(s->function_tag, s->function);
        mark_field(s->instance_vars_tag, s->instance_vars);
        mark_field(s->instance_methods_tag, s->instance_methods);
        mark_field(s->plist_tag, s->plist);
        if (c->cdr_tag != TAG_CELL) break;
    }
}

void mark_arrays() {
    if (array_list.tag != TAG_CELL) return;
    for (Cell* c = cell_of(array_list.word);; c = cdr_cell(c)) {
        c->mark = 1;
        Word block = c->car;
        std::int32_t n = array_count(block);
        for (std::int32_t i = 0; i < n; i++) {
            Cell* e = array_element(block, i);
            mark_field(e->car_tag, e->car);
        }
        if (c->cdr_tag != TAG_CELL) break;
    }
}

}  // namespace

Cell shared_float_carriers[SHARED_FLOATS];

namespace {

// The boxes are made by the compiler, so start-up writes none of them.
constexpr std::array<Cell, SHARED_FLOATS> make_shared_boxes() {
    std::array<Cell, SHARED_FLOATS> boxes{};
    for (int i = 0; i < SHARED_FLOATS; i++) {
        BoxWords w = box_words(static_cast<double>(i - SHARED_FLOAT_LIMIT));
        boxes[i] = Cell{0, 0, MARK_SHARED_FLOAT, w.car, w.cdr};
    }
    return boxes;
}

}  // namespace

constinit std::array<Cell, SHARED_FLOATS> shared_float_boxes = make_shared_boxes();

void init_shared_carrier(int i) {
    Cell* carrier = &shared_float_carriers[i];
    set_car(carrier, TAG_FLOAT, word_of(&shared_float_boxes[i]));
    set_cdr_nil(carrier);
    carrier->mark = MARK_SHARED_FLOAT;
}

void clear_symbol_record(Symbol* s) {
    std::memset(s, 0, sizeof *s);
    s->view_tag = TAG_SYMBOL;
    s->mark = 1;
    s->value_tag = s->class_vars_tag = s->function_tag = TAG_SYMBOL;
    s->instance_vars_tag = s->instance_methods_tag = s->plist_tag = TAG_SYMBOL;
    s->value = s->class_vars = s->function = NIL();
    s->instance_vars = s->instance_methods = s->plist = NIL();
    s->value_cdr_tag = TAG_SYMBOL;
    s->value_cdr = NIL();
    s->value_mark = MARK_VALUE_CELL;
    s->as_cell_car = s->as_cell_cdr = word_of(&sym_phantom);
    s->parent = nullptr;
    s->catch_level = -1;
}

void set_gc_stress(unsigned every) {
    ListInView view;
    gc_stress_interval = every;
}

void init_storage() {
    ListInView view;
    blocks.clear();
    blocks.reserve(heap_block_limit > 0 ? heap_block_limit : 1);
    free_list = nullptr;
    list_aside = nullptr;
    protect_top = 0;
    empty_binding_and_prog_stacks();
    value_stack.top = 0;
    arg_arena_top = 0;
    array_list = {TAG_SYMBOL, NIL()};
    if (!add_block()) {
        out_of_memory();
        return;
    }
    symbol_blocks.clear();
    if (!make_symbol_block()) {
        out_of_memory();
        return;
    }
}

void release_storage() {
    for (Cell* b : blocks) std::free(b);
    for (Symbol* b : symbol_blocks) std::free(b);
    block_bytes_taken -= std::min(block_bytes_taken, blocks.size() * sizeof(Cell) * CELLS_PER_BLOCK +
                                                         symbol_blocks.size() * sizeof(Symbol) * SYMBOLS_PER_BLOCK);
    blocks.clear();
    symbol_blocks.clear();
    free_list = nullptr;
    list_aside = nullptr;
    symbols_taken = SYMBOLS_PER_BLOCK;
    protect_top = 0;
}

Cell* new_cell_slow() {
    ListInView view;
    before_allocation();
    if (!free_list) refill(1);
    return pop_free();
}

void new_cell_pair_slow(Cell** a, Cell** b) {
    ListInView view;
    before_allocation();
    if (!free_list || free_list->cdr_tag != TAG_CELL) refill(2);
    *a = pop_free();
    *b = pop_free();
}

void new_cell_triple(Cell** a, Cell** b, Cell** c) {
    ListInView view;
    before_allocation();
    if (!free_list || free_list->cdr_tag != TAG_CELL || cdr_cell(free_list)->cdr_tag != TAG_CELL) refill(3);
    *a = pop_free();
    *b = pop_free();
    *c = pop_free();
}

Symbol* new_symbol() {
    if (symbols_taken == SYMBOLS_PER_BLOCK && !make_symbol_block()) {
        out_of_memory();
        throw FatalStop{};
    }
    Symbol* s = symbol_blocks.back() + symbols_taken++;
    clear_symbol_record(s);
    return s;
}

// A push that cannot be made would leave the routine's cell unguarded, so the
// overflow stops the computation instead of letting it run on unprotected.
void protect_overflow() { stack_overflow(); }

Cell* protect_underflow() {
    console_write("Error! Stack under flow!!\n");
    fatal_flag = true;
    stopped_by_failure = true;
    return nil_record_as_cell();
}

// The roots, every one of them (storage.h states the rule that keeps a
// cell reachable from one): the oblist with each symbol's fields; the free
// list; the protect stack; the prog stack; the binding stack's saved
// values; the arena's car halves; the value stack; the arrays' elements.
long collect_garbage() {
    ListInView view;
    if (gc_report) console_write("* GC:");
    mark_oblist();
    if (free_list) mark_from(free_list);
    for (int i = 0; i < protect_top; i++) mark_root(protect_stack[i]);
    for (int i = 0; i < prog_stack.top; i++) {
        const ProgFrame& f = prog_stack.entries[i];
        mark_field(f.position_tag, f.position);
        mark_field(f.body_tag, f.body);
    }
    for (int i = 0; i < binding_stack.top; i++) mark_field(binding_stack.entries[i].tag, binding_stack.entries[i].word);
    for (int i = 0; i < arg_arena_top; i++) mark_field(arg_arena[i].car_tag, arg_arena[i].car);
    for (int i = 0; i < value_stack.top; i++) mark_field(value_stack.entries[i].tag, value_stack.entries[i].word);
    mark_arrays();
    mark_left_behind();

    long count = 0;
    for (Cell* c = free_list; c; c = c->cdr_tag == TAG_CELL ? cell_of(c->cdr) : nullptr) count++;
    // The list grows at its head; until it holds a cell, the next one freed
    // ends it with nil, so the main loop links without testing.
    bool linked = free_list != nullptr;
    Word next = linked ? word_of(free_list) : NIL();
    for (Cell* block : blocks) {
        Cell* c = block;
        Cell* end = block + CELLS_PER_BLOCK;
        for (; !linked && c < end; c++) {
            if (c->mark) {
                c->mark = 0;
                continue;
            }
            c->car_tag = 0;
            set_cdr_nil(c);
            next = word_of(c);
            linked = true;
            count++;
        }
        for (; c < end; c++) {
            if (c->mark) {
                c->mark = 0;
                continue;
            }
            c->car_tag = 0;
            set_cdr(c, TAG_CELL, next);
            next = word_of(c);
            count++;
        }
    }
    free_list = linked ? cell_of(next) : nullptr;
    if (gc_report) console_printf("%ld cells *\n", count);
    return count;
}

int block_count() { return static_cast<int>(blocks.size()); }

long free_cell_count() {
    ListInView view;
    long n = 0;
    for (Cell* c = free_list; c; c = c->cdr_tag == TAG_CELL ? cell_of(c->cdr) : nullptr) n++;
    return n;
}

bool in_cell_store(const void* p) {
    for (Cell* block : blocks)
        if (p >= block && p < block + CELLS_PER_BLOCK) return true;
    return false;
}

}  // namespace velk
