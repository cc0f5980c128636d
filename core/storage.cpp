#include "core/storage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/args.h"
#include "core/console.h"
#include "core/error.h"
#include "core/floats.h"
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
    int depth = this->depth();
    int capacity = static_cast<int>(limit - entries);
    int wanted = capacity ? capacity * 2 : 1024;
    // Counted with the blocks; both areas exist while realloc copies.
    std::size_t bytes = sizeof(Entry) * wanted;
    if (!charge_memory(bytes)) memory_exhausted();
    auto* bigger = static_cast<Entry*>(std::realloc(entries, bytes));
    if (!bigger) {
        release_memory(bytes);
        memory_exhausted();
    }
    release_memory(sizeof(Entry) * capacity);
    entries = bigger;
    next = bigger + depth;
    limit = bigger + wanted;
}
template struct RootStack<Binding>;
template struct RootStack<ProgFrame>;
template struct RootStack<Half>;

void empty_binding_and_prog_stacks() {
    binding_stack.cut_to(0);
    prog_stack.cut_to(0);
}
Cell* protect_stack[PROTECT_LIMIT];
int protect_top = 0;
int heap_block_limit = DEFAULT_HEAP_BLOCKS;

namespace {

unsigned gc_stress_interval = 0;
unsigned long stress_collections = 0;

std::vector<Cell*> blocks;
std::vector<Symbol*> symbol_blocks;
// Symbols are never freed: records are taken from the newest block in order,
// each cleared only when taken, so a block's untouched pages stay unmapped.
int symbols_taken = SYMBOLS_PER_BLOCK;
unsigned long allocations = 0;
std::size_t block_bytes_taken = 0;

// The cells waiting to be walked by the marker: a few roots, and the cars
// met on the way. It is fixed, so that marking needs no memory when
// memory has run out: a car that finds it full is left for the rescan, its
// cell being marked already.
constexpr int MARK_STACK_SIZE = 1 << 16;
Cell* mark_stack[MARK_STACK_SIZE];
Cell** mark_top = mark_stack;
bool mark_overflowed = false;
// Cells of the store marked by the collection under way.
long marked_cells = 0;
// Cells of the store that carry the live mark: marked by the last full
// collection, or by a young one since.
long live_cells = 0;
// The old cells written since the last collection (write_barrier); each
// carries REMEMBERED_MARK until the next collection marks from it. When
// the set cannot grow, the next collection is a full one.
std::vector<Cell*> remembered;
bool remembered_overflowed = false;
// What the last full collection found, and what the last young one
// marked out of the cells made before it: the choice between the two
// (collect_when_out_of_cells) is made from them.
long free_after_full = 0;
long live_after_full = 0;
long free_after_last = 0;
long young_survivors = -1;  // none since the last full collection
long young_made = 0;
// A young collection that did not pay is tried again only after this many
// full ones, a count that doubles at each such try.
int fulls_before_young = 0;
int young_retry_after = 1;
constexpr int MAX_YOUNG_RETRY = 16;

// A heap made anew holds no old cell: the next collection is a full one.
void forget_generations() {
    remembered.clear();
    remembered_overflowed = false;
    live_cells = free_after_full = live_after_full = free_after_last = 0;
    young_survivors = -1;
    young_made = 0;
    fulls_before_young = 0;
    young_retry_after = 1;
}

// Where the sweep stands: sweep_next lies in blocks[sweep_block], or at
// the sentinel before it. Before the first block, and while the position is
// kept aside, sweep_next names a sentinel outside the store.
std::size_t sweep_block = 0;
Cell outside_sentinel{0, 0, MARK_OUTSIDE_STORE, 0, 0};

inline Cell* block_top(std::size_t b) { return blocks[b] + CELLS_PER_BLOCK - 1; }

// Cells next to each other in one block, from `top` down to `bottom`.
struct Run {
    Cell* top;
    Cell* bottom;
};
// After a young collection the free cells are the young ones that died and
// the cells the sweep had not reached: all in the runs the sweep before
// handed out or had left. So the sweep then goes through those runs only,
// in the order it went before, and passes no old cell. The cell below a run
// is always taken (old, or a sentinel): runs that touch are joined. Runs
// are noted while cells are handed out; a sweep whose notes overflowed is
// followed by a sweep of every block.
constexpr std::size_t MAX_RUNS = 1 << 16;
std::vector<Run> runs_ahead;  // the sweep's runs, while sweeping_runs
std::size_t next_run = 0;     // the run sweep_next lies in
bool sweeping_runs = false;
std::vector<Run> runs_taken;  // what this sweep handed out or left
bool runs_taken_complete = true;
// The first cell of the run being handed out now: it ends one above
// sweep_next.
Cell* run_top = nullptr;

void note_run(Cell* top, Cell* bottom) {
    if (!runs_taken_complete || top < bottom) return;
    if (!runs_taken.empty() && runs_taken.back().bottom - 1 == top) {
        runs_taken.back().bottom = bottom;
        return;
    }
    if (runs_taken.size() == MAX_RUNS) {
        runs_taken_complete = false;
        return;
    }
    try {
        runs_taken.push_back({top, bottom});
    } catch (const std::bad_alloc&) {
        runs_taken_complete = false;
    }
}

void forget_runs() {
    runs_ahead.clear();
    runs_taken.clear();
    runs_taken_complete = true;
    sweeping_runs = false;
    run_top = nullptr;
}

// The run handed out since run_top ends where the sweep stands.
void note_current_run() {
    if (run_top && sweep_next < run_top) note_run(run_top, sweep_next + 1);
    run_top = nullptr;
}

// The sweep starts again at the newest block's last cell, or, after a young
// collection, at the first of the runs the sweep before noted.
void restart_sweep(bool young = false) {
    if (blocks.empty()) return;
    sweeping_runs = young && runs_taken_complete && !runs_taken.empty();
    if (sweeping_runs) {
        runs_ahead.swap(runs_taken);
        next_run = 0;
        sweep_next = runs_ahead[0].top;
    } else {
        sweep_block = blocks.size() - 1;
        sweep_next = block_top(sweep_block);
    }
    runs_taken.clear();
    // Until the next full collection a young one can come only where the
    // live cells outnumber the free ones (or under the stress switch): the
    // runs are noted only then.
    runs_taken_complete = gc_stress_interval || (live_after_full > 0 && live_after_full >= free_after_full);
    run_top = sweep_next;
}

// Before a young collection that comes before the sweep is through: what
// it has not reached is noted as if handed out, so that the sweep after
// the collection goes there too.
void note_cells_ahead() {
    note_current_run();
    if (sweep_next == &outside_sentinel) return;
    if (sweeping_runs) {
        if (next_run == runs_ahead.size()) return;
        note_run(sweep_next, runs_ahead[next_run].bottom);
        for (std::size_t i = next_run + 1; i < runs_ahead.size(); i++)
            note_run(runs_ahead[i].top, runs_ahead[i].bottom);
        return;
    }
    note_run(sweep_next, blocks[sweep_block]);
    for (std::size_t b = sweep_block; b-- > 0;) note_run(block_top(b), blocks[b]);
}

}  // namespace

Cell* sweep_next = &outside_sentinel;
std::uint8_t stop_marks = OUTSIDE_MARKS | FIRST_LIVE_MARK;
// The mark a collection gives the live cells: the two live marks alternate
// between full collections, so the sweep leaves the marks of the live
// cells it passes as they are; a young collection keeps it.
std::uint8_t live_mark = FIRST_LIVE_MARK;

// The remembered set holds each old cell once; past this many the next
// collection is a full one, which needs none of them.
constexpr std::size_t MAX_REMEMBERED = 1 << 20;

void remember_old_cell(Cell* c) {
    if (c->mark & REMEMBERED_MARK) return;
    c->mark |= REMEMBERED_MARK;
    if (remembered_overflowed) return;
    if (remembered.size() == MAX_REMEMBERED) {
        remembered_overflowed = true;
        return;
    }
    try {
        remembered.push_back(c);
    } catch (const std::bad_alloc&) {
        remembered_overflowed = true;
    }
}

// The first blocks are taken unchecked, so that start-up reads no limits;
// there a failing malloc is the only refusal, and the margin of the budget
// covers them.
constexpr std::size_t UNCHECKED_BLOCK_BYTES = 8u << 20;

namespace {

bool within_budget(std::size_t bytes) {
    if (bytes <= UNCHECKED_BLOCK_BYTES - std::min(block_bytes_taken, UNCHECKED_BLOCK_BYTES)) return true;
    std::size_t budget = block_memory_budget(block_bytes_taken);
    return bytes <= budget && block_bytes_taken <= budget - bytes;
}

}  // namespace

void* take_memory(std::size_t bytes, bool zeroed) {
    if (!within_budget(bytes)) return nullptr;
    void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    if (p) block_bytes_taken += bytes;
    return p;
}

bool charge_memory(std::size_t bytes) {
    if (!within_budget(bytes)) return false;
    block_bytes_taken += bytes;
    return true;
}

void release_memory(std::size_t bytes) { block_bytes_taken -= std::min(bytes, block_bytes_taken); }

namespace {

void out_of_memory() { report_failure("Cannot get memory !!\n"); }

}  // namespace

void memory_exhausted() {
    out_of_memory();
    throw FatalStop{};
}

namespace {

// Every cell of a new block is free, and handed out before the others; the
// sentinel before its first one is never free. A block is added only when
// the sweep has nothing left ahead.
bool add_block() {
    if (static_cast<int>(blocks.size()) >= heap_block_limit) return false;
    // The table grows as the heap does, never by the limit at once, which
    // may be far more than the machine holds.
    if (blocks.size() == blocks.capacity()) {
        try {
            blocks.reserve(std::max<std::size_t>(blocks.size() * 2, DEFAULT_HEAP_BLOCKS));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // A block holds a fixed count of cells, whatever a cell's size, so
    // programs meet the collector at the same points on every machine.
    auto* sentinel = static_cast<Cell*>(take_memory(sizeof(Cell) * (CELLS_PER_BLOCK + 1), true));
    if (!sentinel) return false;
    sentinel->mark = MARK_OUTSIDE_STORE;
    blocks.push_back(sentinel + 1);
    restart_sweep();
    return true;
}

Symbol* make_symbol_block() {
    if (symbol_blocks.size() == symbol_blocks.capacity()) {
        try {
            symbol_blocks.reserve(std::max<std::size_t>(symbol_blocks.size() * 2, 4));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    auto* block = static_cast<Symbol*>(take_memory(sizeof(Symbol) * SYMBOLS_PER_BLOCK));
    if (!block) return nullptr;
    symbol_blocks.push_back(block);
    symbols_taken = 0;
    return block;
}

// The sweep came to the end of the blocks before `needed` cells were taken
// (a cell taken already is garbage, found again by the next sweep):
// collect, and grow when the collection left fewer than 4000 free cells.
void refill(int needed) {
    long freed = collect_when_out_of_cells();
    if (freed < GROW_THRESHOLD) {
        if (add_block()) {
            freed += CELLS_PER_BLOCK;
            // A heap still growing is no sign that young collections will
            // not pay once it stops.
            fulls_before_young = 0;
            young_retry_after = 1;
        } else {
            out_of_memory();
        }
    }
    if (freed < needed) throw FatalStop{};
}

// The sweep's position kept aside under the stress switch. Storage's own
// routines see it in sweep_next while a SweepInView lives; the outermost one
// puts it aside again when it goes (also when the routine throws).
Cell* sweep_aside = nullptr;
bool sweep_in_view = false;

class SweepInView {
public:
    SweepInView() : outermost_(!sweep_in_view) {
        if (!outermost_) return;
        sweep_in_view = true;
        if (sweep_aside) {
            sweep_next = sweep_aside;
            sweep_aside = nullptr;
        }
    }
    ~SweepInView() {
        if (!outermost_) return;
        sweep_in_view = false;
        if (gc_stress_interval) {
            sweep_aside = sweep_next;
            sweep_next = &outside_sentinel;
        }
    }
    SweepInView(const SweepInView&) = delete;
    SweepInView& operator=(const SweepInView&) = delete;

private:
    bool outermost_;
};

long collect_young();

inline void before_allocation() {
    if (gc_stress_interval && ++allocations % gc_stress_interval == 0) {
        bool report = gc_report;
        gc_report = false;
        // Mostly young collections, each checked against the full walk;
        // now and then a full one.
        if (++stress_collections % 8 == 0) {
            collect_garbage();
        } else {
            collect_young();
        }
        gc_report = report;
    }
}

// Marks what the waiting cells reach. Only cells of the store are ever
// unmarked outside a collection, so every cell this marks is one of them
// and is counted. A cell is marked when it is found, before it waits or is
// walked, so that a cell held twice waits once (a deep recursion's stacks
// hold the same few lists over and over). Two lists are followed at once,
// a step of each in turn: the load of one list's next cell is under way
// while the other's step runs, where a walk alone would wait for every
// load.
void mark_pending() {
    const std::uint8_t live = live_mark;
    const std::uint8_t stop = stop_marks;
    Cell** top = mark_top;
    Cell** const limit = mark_stack + MARK_STACK_SIZE;
    long marked = 0;
    // One step of a walk from the marked cell c: its car found and left to
    // wait, its cdr found and answered.
    auto step = [&](Cell* c) -> Cell* {
        if (is_traced_tag(c->car_tag)) {
            Cell* car = cell_of(c->car);
            if (!(car->mark & stop)) {
                // A float's box holds no reference (fill_box is the only
                // writer of a box): it is marked here rather than pushed.
                if (!VELK_UNBOXED_FLOATS && c->car_tag == TAG_FLOAT) {
                    car->mark = live;
                    marked++;
                } else if (top != limit) {
                    car->mark = live;
                    marked++;
                    *top++ = car;
                } else {
                    mark_overflowed = true;
                }
            }
        }
        if (is_traced_tag(c->cdr_tag)) {
            Cell* next = cell_of(c->cdr);
            if (!(next->mark & stop)) {
                next->mark = live;
                marked++;
                return next;
            }
        }
        return nullptr;
    };
    auto next_pending = [&]() -> Cell* { return top != mark_stack ? *--top : nullptr; };
    Cell* p = next_pending();
    while (p) {
        if (Cell* q = next_pending()) {
            do {
                p = step(p);
                q = step(q);
            } while (p && q);
            if (!p) p = q;
        } else {
            // Alone until it ends or leaves a car to walk beside it.
            do {
                p = step(p);
            } while (p && top == mark_stack);
        }
        if (!p) p = next_pending();
    }
    mark_top = top;
    marked_cells += marked;
}

// Roots are walked a few at a time: enough to walk two at once, few enough
// that later roots are most often marked by then (the stacks of a deep
// recursion hold the rest of one list at every level), and cost no more
// than the look at their mark.
constexpr int ROOTS_WALKED_TOGETHER = 8;

// A root found unmarked is marked and waits with the others.
inline void push_root(Cell* c) {
    c->mark = live_mark;
    marked_cells++;
    *mark_top++ = c;
    if (mark_top - mark_stack == ROOTS_WALKED_TOGETHER) mark_pending();
}

inline void mark_from(Cell* p) {
    push_root(p);
    mark_pending();
}

// Marks a cell the collector walks itself (a list of its roots).
inline void mark_walked(Cell* c) {
    if (!(c->mark & stop_marks)) {
        c->mark = live_mark;
        marked_cells++;
    }
}

// The stack is full only deep inside a walk, where every cell is in a
// block: a marked block cell with an unmarked car is one left behind.
void mark_left_behind() {
    while (mark_overflowed) {
        mark_overflowed = false;
        for (Cell* block : blocks)
            for (Cell* c = block; c < block + CELLS_PER_BLOCK; c++)
                if ((c->mark & live_mark) && is_traced_tag(c->car_tag) && !(cell_of(c->car)->mark & stop_marks))
                    mark_from(cell_of(c->car));
    }
}

// Most roots name cells marked already (the stacks of a deep recursion
// hold the same few lists over and over): those cost no call.
inline void mark_root(Cell* c) {
    if (!(c->mark & stop_marks)) push_root(c);
}

inline void mark_field(std::uint8_t tag, Word w) {
    if (is_traced_tag(tag)) mark_root(cell_of(w));
}

// Every root, the ones the rooting rule (storage.h) keeps cells reachable
// from: every symbol's fields and the oblist; the protect stack; the prog
// stack; the binding stack's saved values; the arena's car halves; the
// value stack; the arrays' elements. `walked` gets each cell of the list
// the collector walks itself (the array list), `field` each half held by a
// root. Marking and the check of a young collection walk the same
// roots.
template <typename Walked, typename Field>
void for_each_root(Walked walked, Field field) {
    // Every symbol record, whether the oblist still holds it or not: a
    // program may cut the oblist while the symbols it dropped are still
    // named by code, values and the name index. The oblist itself is a list
    // like any other, whatever a program put in it.
    auto symbol_fields = [&field](const Symbol* s) {
        if (s->name) field(TAG_STRING, word_of(s->name));
        field(s->value_tag, s->value);
        field(s->class_vars_tag, s->class_vars);
        field(s->function_tag, s->function);
        field(s->instance_vars_tag, s->instance_vars);
        field(s->instance_methods_tag, s->instance_methods);
        field(s->plist_tag, s->plist);
    };
    for (const Symbol* s : predefined_symbols) symbol_fields(s);
    for (std::size_t b = 0; b < symbol_blocks.size(); b++) {
        int taken = b + 1 == symbol_blocks.size() ? symbols_taken : SYMBOLS_PER_BLOCK;
        for (int i = 0; i < taken; i++) symbol_fields(&symbol_blocks[b][i]);
    }
    field(oblist_head.cdr_tag, oblist_head.cdr);
    for (int i = 0; i < protect_top; i++) field(TAG_CELL, word_of(protect_stack[i]));
    for (const ProgFrame* p = prog_stack.entries; p < prog_stack.next; p++) {
        field(p->position_tag, p->position);
        field(p->body_tag, p->body);
    }
    for (const Binding* b = binding_stack.entries; b < binding_stack.next; b++) field(b->tag, b->word);
    for (int i = 0; i < arg_arena_top; i++) field(arg_arena[i].car_tag, arg_arena[i].car);
    for (const Half* h = value_stack.entries; h < value_stack.next; h++) field(h->tag, h->word);
    if (array_list.tag != TAG_CELL) return;
    for (Cell* c = cell_of(array_list.word);; c = cdr_cell(c)) {
        walked(c);
        Word block = c->car;
        std::int32_t n = array_may_hold_cells(block) ? array_count(block) : 0;
        for (std::int32_t i = 0; i < n; i++) {
            Cell* e = array_element(block, i);
            field(e->car_tag, e->car);
        }
        if (c->cdr_tag != TAG_CELL) break;
    }
}

// A young collection marks from the old cells written since the last
// collection too: what they hold now may be young. A full one only forgets
// them.
void mark_roots(bool young) {
    // Lambdas rather than the functions themselves: each is a type of its
    // own, so the walk is made for them and calls neither through a pointer.
    for_each_root([](Cell* c) { mark_walked(c); }, [](std::uint8_t tag, Word w) { mark_field(tag, w); });
    for (Cell* c : remembered) {
        c->mark &= ~REMEMBERED_MARK;
        if (young) {
            mark_field(c->car_tag, c->car);
            mark_field(c->cdr_tag, c->cdr);
        }
    }
    remembered.clear();
    remembered_overflowed = false;
    mark_pending();
    mark_left_behind();
}

}  // namespace

Cell shared_float_carriers[SHARED_FLOATS];

#if VELK_UNBOXED_FLOATS

void init_shared_carrier(int i) {
    Cell* carrier = &shared_float_carriers[i];
    set_car(carrier, TAG_FLOAT, float_word(i - SHARED_FLOAT_LIMIT));
    set_cdr_nil(carrier);
    carrier->mark = MARK_SHARED_FLOAT;
}

#else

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

Cell* filled_box_slow(double d) {
    Cell* box = new_cell_slow();
    fill_box(box, d);
    return box;
}

void init_shared_carrier(int i) {
    Cell* carrier = &shared_float_carriers[i];
    set_car(carrier, TAG_FLOAT, word_of(&shared_float_boxes[i]));
    set_cdr_nil(carrier);
    carrier->mark = MARK_SHARED_FLOAT;
}

#endif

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
    SweepInView view;
    gc_stress_interval = every;
}

void init_storage() {
    SweepInView view;
    blocks.clear();
    try {
        blocks.reserve(std::clamp(heap_block_limit, 1, DEFAULT_HEAP_BLOCKS));
    } catch (const std::bad_alloc&) {
        out_of_memory();
        return;
    }
    sweep_next = &outside_sentinel;
    sweep_block = 0;
    sweep_aside = nullptr;
    forget_generations();
    forget_runs();
    protect_top = 0;
    empty_binding_and_prog_stacks();
    value_stack.cut_to(0);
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
    reclaim_count++;
    for (Cell* b : blocks) std::free(b - 1);
    for (Symbol* b : symbol_blocks) std::free(b);
    block_bytes_taken -= std::min(block_bytes_taken, blocks.size() * sizeof(Cell) * (CELLS_PER_BLOCK + 1) +
                                                         symbol_blocks.size() * sizeof(Symbol) * SYMBOLS_PER_BLOCK);
    blocks.clear();
    symbol_blocks.clear();
    sweep_next = &outside_sentinel;
    sweep_block = 0;
    sweep_aside = nullptr;
    forget_generations();
    forget_runs();
    symbols_taken = SYMBOLS_PER_BLOCK;
    protect_top = 0;
}

Cell* take_after_live() {
    if (sweep_next == &outside_sentinel) return nullptr;
    note_current_run();
    Cell* c = sweep_next;
    if (sweeping_runs) {
        const std::uint8_t live = live_mark;
        while (next_run < runs_ahead.size()) {
            const Run& run = runs_ahead[next_run];
            while (c >= run.bottom && (c->mark & live)) c--;
            if (c >= run.bottom) {
                c->mark = 0;
                sweep_next = c - 1;
                run_top = c;
                return c;
            }
            // Below the run lies a taken cell.
            if (++next_run < runs_ahead.size()) c = runs_ahead[next_run].top;
        }
        sweep_next = c;
        return nullptr;
    }
    for (;;) {
        const std::uint8_t live = live_mark;
        // Four at a time: a block's sentinel below its first cell is never
        // live, so no test reads beyond it. A remembered cell is live too.
        while (c->mark & live) {
            if (!(c[-1].mark & live)) {
                c -= 1;
                break;
            }
            if (!(c[-2].mark & live)) {
                c -= 2;
                break;
            }
            if (!(c[-3].mark & live)) {
                c -= 3;
                break;
            }
            c -= 4;
        }
        if (!(c->mark & stop_marks)) {
            c->mark = 0;
            sweep_next = c - 1;
            run_top = c;
            return c;
        }
        // A block's sentinel.
        if (sweep_block == 0) {
            sweep_next = c;
            return nullptr;
        }
        c = block_top(--sweep_block);
    }
}

namespace {

// The slow paths: `n` cells with car_tag 0 and their cdrs nil. What can be
// taken is taken before collecting; a cell taken when the blocks ran out is
// garbage, counted free again by the collection.
template <int n>
void take_new_cells(Cell* (&cells)[n]) {
    SweepInView view;
    before_allocation();
    int taken = 0;
    while (taken < n && (cells[taken] = take_free_cell())) taken++;
    if (taken < n) {
        refill(n);
        for (int i = 0; i < n; i++) cells[i] = take_free_cell();
    }
    for (int i = 0; i < n; i++) clear_new_cell(cells[i]);
}

}  // namespace

Cell* new_cell_slow() {
    Cell* cells[1];
    take_new_cells(cells);
    return cells[0];
}

void new_cell_pair_slow(Cell** a, Cell** b) {
    Cell* cells[2];
    take_new_cells(cells);
    *a = cells[0];
    *b = cells[1];
}

void new_cell_triple(Cell** a, Cell** b, Cell** c) {
    Cell* cells[3];
    take_new_cells(cells);
    *a = cells[0];
    *b = cells[1];
    *c = cells[2];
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
    report_failure("Error! Stack under flow!!\n");
    return nil_record_as_cell();
}

namespace {

// Each cell the sweep has not reached yet (those at and below sweep_next),
// while the position is in view.
template <typename Visit>
void for_each_cell_ahead(Visit visit) {
    if (sweep_next == &outside_sentinel) return;
    if (sweeping_runs) {
        for (std::size_t i = next_run; i < runs_ahead.size(); i++) {
            Cell* top = i == next_run ? sweep_next : runs_ahead[i].top;
            for (Cell* c = runs_ahead[i].bottom; c <= top; c++) visit(c);
        }
        return;
    }
    for (std::size_t b = 0; b <= sweep_block; b++) {
        Cell* top = b == sweep_block ? sweep_next : block_top(b);
        for (Cell* c = blocks[b]; c <= top; c++) visit(c);
    }
}

// Clears the marks of the cells the sweep has not reached, so that a
// collection may start before the blocks are used up: a mark left there by
// the collection before the last would read as the new live mark.
void clear_marks_ahead() {
    for_each_cell_ahead([](Cell* c) { c->mark = 0; });
}

// Under the stress switch every collection checks the count of marked
// cells against the marks themselves: a cell outside the store left
// unmarked would make the count, and so the growth of the heap, wrong.
void check_marked_count() {
    long seen = 0;
    for (Cell* block : blocks)
        for (Cell* c = block; c < block + CELLS_PER_BLOCK; c++) seen += (c->mark & live_mark) != 0;
    if (seen != live_cells) {
        std::fprintf(stderr, "velk: the collector counted %ld marked cells, the blocks hold %ld\n", live_cells, seen);
        std::abort();
    }
}

// Under the stress switch the sweep after a young collection is checked:
// its runs go down the heap without meeting, and hold every free cell.
void check_runs_ahead() {
    long free = 0;
    for_each_cell_ahead([&free](Cell* c) { free += !(c->mark & stop_marks); });
    bool descending = true;
    for (std::size_t i = 1; sweeping_runs && i < runs_ahead.size(); i++) {
        const Run& above = runs_ahead[i - 1];
        const Run& below = runs_ahead[i];
        bool same_block = below.top < above.bottom && below.top + CELLS_PER_BLOCK > above.bottom;
        descending &= !same_block || below.top < above.bottom - 1;
    }
    if (free != static_cast<long>(blocks.size()) * CELLS_PER_BLOCK - live_cells || !descending) {
        std::fprintf(stderr, "velk: the sweep after a young collection misses free cells or goes back\n");
        std::abort();
    }
}

// Under the stress switch every young collection is checked against a walk
// of everything reachable: a cell it left unmarked is one the write barrier
// missed, and would be handed out while still in use.
constexpr std::uint8_t VISITED_MARK = 0x40;

void check_young_collection() {
    std::vector<Cell*> pending;
    auto reach = [&pending](Cell* c) {
        if (!(c->mark & (OUTSIDE_MARKS | VISITED_MARK))) pending.push_back(c);
    };
    for_each_root(reach, [&reach](std::uint8_t tag, Word w) {
        if (is_traced_tag(tag)) reach(cell_of(w));
    });
    while (!pending.empty()) {
        Cell* c = pending.back();
        pending.pop_back();
        if (c->mark & (OUTSIDE_MARKS | VISITED_MARK)) continue;
        if (!(c->mark & live_mark)) {
            std::fprintf(stderr, "velk: a young collection left a reachable cell unmarked\n");
            std::abort();
        }
        c->mark |= VISITED_MARK;
        if (is_traced_tag(c->car_tag)) reach(cell_of(c->car));
        if (is_traced_tag(c->cdr_tag)) reach(cell_of(c->cdr));
    }
    for (Cell* block : blocks)
        for (Cell* c = block; c < block + CELLS_PER_BLOCK; c++) c->mark &= ~VISITED_MARK;
}

}  // namespace

// The free cells are left unmarked, counted and found by the sweep; the
// roots are for_each_root's.
unsigned long reclaim_count = 0;

long collect_garbage() {
    SweepInView view;
    reclaim_count++;
    if (gc_report) console_write("* GC:");
    live_mark ^= LIVE_MARKS;
    stop_marks = OUTSIDE_MARKS | live_mark;
    clear_marks_ahead();
    marked_cells = 0;
    mark_roots(false);
    live_cells = marked_cells;
    if (gc_stress_interval) check_marked_count();
    long count = static_cast<long>(blocks.size()) * CELLS_PER_BLOCK - live_cells;
    free_after_full = free_after_last = count;
    live_after_full = live_cells;
    young_survivors = -1;
    restart_sweep();
    if (gc_report) console_printf("%ld cells *\n", count);
    return count;
}

namespace {

// A young collection: the old cells keep their mark and are not walked
// again, so it costs what the cells made since the last collection cost,
// and frees only those. It stands in for a full collection where that
// cannot be told apart: never while collections are reported, and only
// while it frees enough that the full one would not grow the heap either.
long collect_young() {
    SweepInView view;
    reclaim_count++;
    note_cells_ahead();
    marked_cells = 0;
    mark_roots(true);
    live_cells += marked_cells;
    young_survivors = marked_cells;
    young_made = free_after_last;
    if (gc_stress_interval) {
        check_marked_count();
        check_young_collection();
    }
    restart_sweep(true);
    if (gc_stress_interval) check_runs_ahead();
    free_after_last = static_cast<long>(blocks.size()) * CELLS_PER_BLOCK - live_cells;
    return free_after_last;
}

// What a young collection must free at least: else the old garbage it
// leaves has grown too much, or the heap may have to grow, which only a
// full collection decides.
long young_collection_floor() { return std::max(GROW_THRESHOLD, free_after_full / 4); }

// Whether a young collection costs less per freed cell than a full one:
// a full one marks the live cells again for the cells it frees, a young one
// its survivors for the young cells that died.
bool cheaper_than_full(long survivors, long died) {
    return died > 0 && static_cast<double>(survivors) * free_after_full < static_cast<double>(live_after_full) * died;
}

// Whether the next collection is a young one. Where a full one marks less
// than one live cell per freed cell, it is cheap enough and frees more.
// After a full one a young one is tried, unless the last try did not pay;
// the next ones go on while they pay, and while as many of their cells are
// expected to die as last time, freeing enough.
bool young_collection_pays() {
    if (gc_report || remembered_overflowed) return false;
    long total = static_cast<long>(blocks.size()) * CELLS_PER_BLOCK;
    if (total - live_cells < young_collection_floor()) return false;
    if (live_after_full == 0 || live_after_full < free_after_full) return false;
    if (young_survivors < 0) {
        if (fulls_before_young == 0) return true;
        fulls_before_young--;
        return false;
    }
    long died = young_made - young_survivors;
    double expected_free = static_cast<double>(total - live_cells) * died / young_made;
    return expected_free >= young_collection_floor() && cheaper_than_full(young_survivors, died);
}

// A young collection that did not pay puts off the next try, longer each
// time it happens again.
void judge_young_collection() {
    if (cheaper_than_full(young_survivors, young_made - young_survivors)) {
        young_retry_after = 1;
        return;
    }
    fulls_before_young = young_retry_after;
    young_retry_after = std::min(young_retry_after * 2, MAX_YOUNG_RETRY);
}

}  // namespace

long collect_when_out_of_cells() {
    if (young_collection_pays()) {
        long freed = collect_young();
        judge_young_collection();
        if (freed >= young_collection_floor()) return freed;
    }
    return collect_garbage();
}

int block_count() { return static_cast<int>(blocks.size()); }

long free_cell_count() {
    SweepInView view;
    long n = 0;
    for_each_cell_ahead([&n](Cell* c) { n += !(c->mark & stop_marks); });
    return n;
}

bool in_cell_store(const void* p) {
    for (Cell* block : blocks)
        if (p >= block && p < block + CELLS_PER_BLOCK) return true;
    return false;
}

}  // namespace velk
