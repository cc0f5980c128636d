#include <pthread.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "core/args.h"
#include "core/error.h"
#include "fixture.h"

namespace velk::testing {
namespace {

using Storage = Interpreter;

// Holds `n` cells in one protected list; answers its head.
Cell* hold_cells(long n) {
    // The head is protected before the next allocation and each new cell is linked at once, so a
    // collection in the middle of the loop finds the whole list. The protection stays in place on
    // return; the caller drops it with unprotect or leaves it.
    Cell* head = new_cell();
    protect(head);
    Cell* tail = head;
    for (long i = 1; i < n; i++) {
        Cell* c = new_cell();
        set_cdr_cell(tail, c);
        tail = c;
    }
    return head;
}

// Lets the collector run once, when allocation has used up the blocks, with
// `live` cells in use, and answers how many free cells that collection left.
long collect_with_live_cells(long live) {
    // Collecting first removes garbage from the count, so in_use is what really survives. The
    // subtraction assumes a heap of one block.
    collect_garbage();
    long in_use = CELLS_PER_BLOCK - free_cell_count();
    hold_cells(live - in_use);
    long left = free_cell_count();
    // These cells are held by nothing. They empty the free list, so the new_cell below has to
    // collect, and that collection gets exactly these cells back.
    for (long i = 0; i < left; i++) new_cell();
    gc_report = true;
    console_output().clear();
    new_cell();
    gc_report = false;
    std::string report = console_output();
    EXPECT_EQ(report.rfind("* GC:", 0), 0u) << report;
    // The number starts after the five characters of "* GC:", and stol stops at the space behind
    // it.
    return std::stol(report.substr(5));
}

TEST_F(Storage, CollectionLeavingFewerThan4000FreeCellsAddsABlock) {
    ASSERT_EQ(block_count(), 1);
    // With 3999 cells left the heap is one short of the threshold and grows; the next test leaves
    // 4000 and must stay at one block.
    EXPECT_EQ(collect_with_live_cells(CELLS_PER_BLOCK - 3999), 3999);
    EXPECT_EQ(block_count(), 2);
}

TEST_F(Storage, CollectionLeaving4000FreeCellsAddsNoBlock) {
    EXPECT_EQ(collect_with_live_cells(CELLS_PER_BLOCK - 4000), 4000);
    EXPECT_EQ(block_count(), 1);
}

TEST_F(Storage, ReportCountsCellsAlreadyFreeAndThoseFreed) {
    collect_garbage();
    long before = free_cell_count();
    for (int i = 0; i < 100; i++) new_cell();
    gc_report = true;
    console_output().clear();
    long freed = collect_garbage();
    // The result is the total of free cells after the sweep, not the number reclaimed: the 100
    // loose cells return to the list, so it equals the count from before.
    EXPECT_EQ(freed, before);
    EXPECT_EQ(console_output(), "* GC:" + std::to_string(before) + " cells *\n");
}

TEST_F(Storage, SilentWithoutReport) {
    console_output().clear();
    collect_garbage();
    EXPECT_EQ(console_output(), "");
}

TEST_F(Storage, NewBlockHandsOutItsLastCellFirst) {
    release_storage();
    init_storage();
    Cell* a = new_cell();
    Cell* b = new_cell();
    // Cells are handed out from the top of the block downwards, so the second one lies just below
    // the first.
    EXPECT_EQ(a - b, 1);
    EXPECT_EQ(a->car_tag, 0);
    EXPECT_EQ(a->mark, 0);
    EXPECT_TRUE(a->cdr_tag == TAG_SYMBOL && is_nil_word(a->cdr));
}

// A collection may come before allocation has passed every cell (a (gc),
// the stress switch): cells that were live then and are unreachable now must
// be free again, counted and handed out.
TEST_F(Storage, CollectionBeforeTheBlocksAreUsedUpFreesCellsLiveAtTheLastOne) {
    collect_garbage();
    for (int i = 0; i < 1000; i++) new_cell();
    hold_cells(500);
    long with_list = collect_garbage();
    // These come from above the list, whose cells are still marked live.
    for (int i = 0; i < 10; i++) new_cell();
    unprotect();
    long freed = collect_garbage();
    EXPECT_EQ(freed, with_list + 500);
    EXPECT_EQ(free_cell_count(), freed);
}

// A pair short of cells collects, and the cell it took before the blocks ran
// out is free again, counted by that collection.
TEST_F(Storage, PairShortOfCellsCollectsAndCountsTheCellItTook) {
    collect_garbage();
    long free = free_cell_count();
    for (long i = 0; i < free - 1; i++) new_cell();
    ASSERT_EQ(free_cell_count(), 1);
    int blocks = block_count();
    gc_report = true;
    console_output().clear();
    Cell* a;
    Cell* b;
    new_cell_pair(&a, &b);
    gc_report = false;
    long expected = free + (block_count() - blocks) * CELLS_PER_BLOCK;
    EXPECT_EQ(console_output(), "* GC:" + std::to_string(expected) + " cells *\n");
    EXPECT_NE(a, b);
    for (Cell* x : {a, b}) EXPECT_TRUE(x->car_tag == 0 && x->cdr_tag == TAG_SYMBOL && is_nil_word(x->cdr));
    EXPECT_EQ(free_cell_count(), expected - 2);
}

// A heap whose live cells outnumber its free ones, with `dropped` cells that
// died since the last (full) collection; answers the cells that collection
// left free.
long heap_mostly_live_with_old_garbage(long dropped) {
    hold_cells(9000);
    hold_cells(dropped);
    while (block_count() < 3) new_cell();
    long free = collect_garbage();
    long total = static_cast<long>(block_count()) * CELLS_PER_BLOCK;
    EXPECT_GT(total - free, free);
    EXPECT_GE(free, 4000);
    unprotect();
    return free;
}

// Running out of cells there collects only the young cells: the old ones
// that died stay taken, no block is added, and the next full collection
// counts every free cell, exactly.
TEST_F(Storage, YoungCollectionLeavesOldGarbageToTheNextFullOne) {
    long free = heap_mostly_live_with_old_garbage(500);
    int blocks = block_count();
    for (long i = 0; i < free; i++) new_cell();
    new_cell();
    EXPECT_EQ(free_cell_count(), free - 1);
    EXPECT_EQ(block_count(), blocks);
    EXPECT_EQ(collect_garbage(), free + 500);
}

// A reported collection is always a full one, whatever it could have been.
TEST_F(Storage, ReportedCollectionCountsOldGarbageToo) {
    long free = heap_mostly_live_with_old_garbage(500);
    for (long i = 0; i < free; i++) new_cell();
    gc_report = true;
    console_output().clear();
    new_cell();
    gc_report = false;
    EXPECT_EQ(console_output(), "* GC:" + std::to_string(free + 500) + " cells *\n");
}

// A young cell reachable only through an old cell written since the last
// collection survives the young one.
TEST_F(Storage, YoungCollectionKeepsWhatOldCellsWereGiven) {
    long free = heap_mostly_live_with_old_garbage(0);
    Cell* old = protect_stack[protect_top - 1];
    Cell* young = hold_cells(3);
    unprotect();
    set_car_cell(old, young);
    set_cdr_cell(cdr_cell(young), new_cell());
    for (long i = 0; i < free; i++) new_cell();
    std::set<Cell*> handed_out;
    for (long i = 0, n = free_cell_count(); i < n; i++) handed_out.insert(new_cell());
    EXPECT_EQ(handed_out.count(young), 0u);
    EXPECT_EQ(handed_out.count(cdr_cell(young)), 0u);
    EXPECT_EQ(handed_out.count(cdr_cell(cdr_cell(young))), 0u);
}

// Takes as many cells as are free, which leaves the free list empty: the next allocation after
// this call has to collect. The taken cells are not protected, so the set is good for comparing
// addresses and not for using the cells.
std::set<Cell*> free_cells() {
    std::set<Cell*> s;
    collect_garbage();
    // Walk the list the collector rebuilt, through fresh allocations.
    long n = free_cell_count();
    std::vector<Cell*> taken;
    for (long i = 0; i < n; i++) taken.push_back(new_cell());
    s.insert(taken.begin(), taken.end());
    return s;
}

TEST_F(Storage, ProtectedListSurvivesCollectionsAndIsReclaimedAfterwards) {
    Cell* head = hold_cells(500);
    for (int i = 0; i < 5; i++) collect_garbage();
    std::set<Cell*> list;
    for (Cell* c = head;; c = cdr_cell(c)) {
        list.insert(c);
        if (c->cdr_tag != TAG_CELL) break;
    }
    EXPECT_EQ(list.size(), 500u);
    std::set<Cell*> freed = free_cells();
    for (Cell* c : list) ASSERT_EQ(freed.count(c), 0u);

    restart();
    head = hold_cells(500);
    Cell* second = cdr_cell(head);
    // unprotect returns the cell it pops. From here on nothing holds the list, so both its head
    // and a cell further down must turn up as free.
    EXPECT_EQ(unprotect(), head);
    freed = free_cells();
    EXPECT_EQ(freed.count(head), 1u);
    EXPECT_EQ(freed.count(second), 1u);
}

// Each collection gives the live cells the other of two marks, so a cell
// that was live at one collection and is dropped before the next keeps a
// live mark: the next collection must count it free, and the sweep hand
// it out, whether the sweep had passed it before that collection (all free
// cells taken first) or not (a few taken).
TEST_F(Storage, CellsDroppedBetweenCollectionsAreFreeWhereverTheSweepStands) {
    for (bool pass_all : {true, false}) {
        restart();
        Cell* kept = hold_cells(1000);
        hold_cells(2000);
        long free_before = collect_garbage();
        long taken = pass_all ? free_before : 100;
        for (long i = 0; i < taken; i++) ASSERT_NE(take_free_cell(), nullptr);
        unprotect();
        long free_after = collect_garbage();
        EXPECT_EQ(free_after, free_before + 2000) << (pass_all ? "passed" : "not passed");
        long handed_out = 0;
        while (take_free_cell()) handed_out++;
        EXPECT_EQ(handed_out, free_after) << (pass_all ? "passed" : "not passed");
        long length = 1;
        for (Cell* c = kept; c->cdr_tag == TAG_CELL; c = cdr_cell(c)) length++;
        EXPECT_EQ(length, 1000);
    }
}

TEST_F(Storage, StringsAndFloatsInAFunctionFieldSurvive) {
    Symbol* s = car_sym(intern("holder"));
    Cell* str = make_string("a string of many chunks");
    s->function_tag = TAG_STRING;
    s->function = str->car;
    Symbol* f = car_sym(intern("holder2"));
    // Where floats need no box, the collector must not follow the double's
    // bits as a pointer.
    f->function_tag = TAG_FLOAT;
    f->function = make_float(2.5)->car;
    for (int i = 0; i < 3; i++) collect_garbage();
    std::set<Cell*> freed = free_cells();
    if (!VELK_UNBOXED_FLOATS) {
        EXPECT_EQ(freed.count(cell_of(f->function)), 0u);
    }
    for (Cell* c = cell_of(s->function);; c = cdr_cell(c)) {
        EXPECT_EQ(freed.count(c), 0u);
        if (c->cdr_tag != TAG_CELL) break;
    }
    EXPECT_EQ(chain_string(cell_of(s->function)), "a string of many chunks");
    EXPECT_EQ(float_word_value(f->function), 2.5);
}

// A float keeps every bit through collections: in its own word, or where a
// word is narrower than a double, across both words of its box, neither of
// which may be lost, followed or overwritten.
TEST_F(Storage, FloatBoxesKeepEveryBitThroughCollections) {
    using limits = std::numeric_limits<double>;
    const double values[] = {limits::max(),
                             -limits::max(),
                             limits::min(),
                             limits::denorm_min(),
                             -0.0,
                             limits::infinity(),
                             -limits::infinity(),
                             std::nan("0x5a5a5"),
                             0.1,
                             -1.0 / 3,
                             4294967296.5,
                             1024.0,
                             -1024.0,
                             3.0,
                             1025.0};
    Cell* head = new_cell();
    Protect keep(head);
    Cell* tail = head;
    for (double d : values) {
        Cell* c = make_float(d);
        Cell* link = new_cell();
        // The link takes over the reference to the box; the cell from make_float is garbage
        // afterwards.
        copy_car(link, c);
        set_cdr_cell(tail, link);
        tail = link;
    }
    // Garbage between the collections, so that freed cells are taken again.
    for (int round = 0; round < 4; round++) {
        hold_cells(20000);
        unprotect();
        collect_garbage();
    }
    Cell* c = cdr_cell(head);
    for (double d : values) {
        ASSERT_EQ(c->car_tag, TAG_FLOAT);
        double kept = float_of(c);
        // The bytes are compared because == would fail for the NaN, which is unequal to itself,
        // and would accept 0.0 in place of -0.0.
        EXPECT_EQ(std::memcmp(&kept, &d, sizeof d), 0) << d << " came back as " << kept;
        // The last link has no cell in its cdr, so c stays where it is.
        if (c->cdr_tag == TAG_CELL) c = cdr_cell(c);
    }
}

// Collects on a thread whose stack is far too small for a marker that
// recursed once per nesting level.
void collect_on_small_stack() {
    // 256 KB spread over the 200000 levels of the nesting test is little more than one byte per
    // level, so a marker with a stack frame per level would overrun it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void*) -> void* {
                      collect_garbage();
                      return nullptr;
                  },
                  nullptr),
              0);
    // The join keeps the test from touching the heap while the other thread collects.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(Storage, DeepCarNestingIsMarkedWithoutRecursion) {
    constexpr int depth = 200000;
    heap_block_limit = 100;
    Cell* inner = new_cell();
    set_car(inner, TAG_SYMBOL, NIL());
    protect(inner);
    // The inner cell stays protected until the outer one exists and points to it; only then does
    // the single protect entry move outwards. The stack depth therefore stays the same however
    // deep the nesting gets.
    for (int i = 0; i < depth; i++) {
        Cell* outer = new_cell();
        set_car_cell(outer, inner);
        unprotect();
        protect(outer);
        inner = outer;
    }
    collect_on_small_stack();
    std::set<Cell*> freed = free_cells();
    int n = 0;
    // The innermost cell holds a symbol, which ends the walk, so n counts the 200000 cells wrapped
    // around it.
    for (Cell* c = inner; c->car_tag == TAG_CELL; c = car_cell(c)) {
        ASSERT_EQ(freed.count(c), 0u);
        n++;
    }
    EXPECT_EQ(n, depth);
}

// More roots than the marker's stack holds, each the only hold on a list
// of its own: the marker walks them in batches and keeps every list.
TEST_F(Storage, RootsBeyondTheMarkStackKeepTheirLists) {
    constexpr int roots = 100000;
    heap_block_limit = 100;
    int depth = value_stack.depth();
    std::vector<Cell*> heads;
    for (int i = 0; i < roots; i++) {
        Cell* second = new_cell();
        value_stack.push({word_of(second), TAG_CELL});
        Cell* first = new_cell();
        set_cdr_cell(first, second);
        value_stack.next[-1] = {word_of(first), TAG_CELL};
        heads.push_back(first);
    }
    std::set<Cell*> freed = free_cells();
    for (Cell* c : heads) {
        ASSERT_EQ(freed.count(c), 0u);
        ASSERT_EQ(freed.count(cdr_cell(c)), 0u);
    }
    value_stack.cut_to(depth);
}

TEST_F(Storage, ProtectOverflowStopsInOrder) {
    for (int i = 0; i < PROTECT_LIMIT; i++) protect(&nil_cell);
    console_output().clear();
    EXPECT_THROW(protect(&nil_cell), FatalStop);
    EXPECT_TRUE(fatal_flag);
    EXPECT_EQ(console_output(), "Error! Stack over flow!!\n");
    // The refused entry was not pushed, so the depth is still exactly the limit.
    EXPECT_EQ(protect_depth(), PROTECT_LIMIT);
}

TEST_F(Storage, UnprotectOfEmptyStackSetsFatalFlag) {
    set_protect_depth(0);
    console_output().clear();
    // Unlike the overflow, this does not throw: the call returns and the flag reports the error.
    unprotect();
    EXPECT_TRUE(fatal_flag);
    EXPECT_EQ(console_output(), "Error! Stack under flow!!\n");
}

TEST_F(Storage, HeapAtItsLimitStopsInOrder) {
    heap_block_limit = 1;
    restart();
    console_output().clear();
    // The list is protected as it grows, so collecting gains nothing and twice a block's cells
    // cannot fit into the one block allowed.
    EXPECT_THROW(hold_cells(2 * CELLS_PER_BLOCK), FatalStop);
    EXPECT_TRUE(fatal_flag);
    EXPECT_NE(console_output().find("Cannot get memory !!\n"), std::string::npos);
    EXPECT_EQ(block_count(), 1);
}

TEST_F(Storage, PairAndTripleComeFromOneCheck) {
    Cell* a;
    Cell* b;
    Cell* c;
    new_cell_triple(&a, &b, &c);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    for (Cell* x : {a, b, c}) EXPECT_TRUE(x->cdr_tag == TAG_SYMBOL && is_nil_word(x->cdr));
}

// Under the stress switch every way of taking a cell collects first, so a
// cell nothing holds is free again and handed out (its car tag cleared) by
// the next allocation; with the switch off it is left alone.
TEST_F(Storage, StressSwitchCollectsBeforeEveryWayOfTakingACell) {
    const std::pair<const char*, void (*)()> takes[] = {
        {"new_cell", [] { new_cell(); }},
        {"new_cell_pair",
         [] {
             Cell* a;
             Cell* b;
             new_cell_pair(&a, &b);
         }},
        {"new_cell_triple",
         [] {
             Cell* a;
             Cell* b;
             Cell* c;
             new_cell_triple(&a, &b, &c);
         }},
        {"take_free_cell",
         [] {
             if (!take_free_cell()) new_cell_slow();
         }},
#if !VELK_UNBOXED_FLOATS
        {"float_half", [] { float_half(5000.5); }},
#endif
    };
    for (unsigned every : {1u, 0u}) {
        for (const auto& [name, take] : takes) {
            set_gc_stress(every);
            Cell* loose = new_cell();
            set_car(loose, TAG_SYMBOL, NIL());
            take();
            set_gc_stress(0);
            EXPECT_EQ(loose->car_tag, every ? 0 : TAG_SYMBOL) << name << " with the switch at " << every;
        }
    }
}

}  // namespace
}  // namespace velk::testing
