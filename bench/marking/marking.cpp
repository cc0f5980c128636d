// The collector's cost per live cell against a plain loop that chases the
// same cells' pointers: with the live data of bench/apps/liveheap (50000
// lists of two numbers on one spine), each round takes every free cell (the
// sweep passing the live ones, timed as the sweep) and collects (timed as
// the marking); then the loop walks the same cells. Last, the same rounds
// collected as an allocation that runs out of cells collects.
//
// Usage: velk_marking [ROUNDS]; build with the target velk_marking.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/floats.h"
#include "core/storage.h"
#include "core/symbols.h"
#include "session/registry.h"

using namespace velk;

namespace {

// 50000 lists (n n+1), newest first on one protected spine, as the
// benchmark's build loop makes them.
Cell* build_live_lists(int n) {
    Cell* spine = new_cell();
    set_car_sym(spine, &sym_nil);
    protect(spine);
    for (int i = n; i > 0; i--) {
        Cell* second = new_cell();
        copy_car(second, make_float(i + 1));
        Protect keep_second(second);
        Cell* first = new_cell();
        copy_car(first, make_float(i));
        set_cdr_cell(first, second);
        Protect keep_first(first);
        Cell* link = new_cell();
        set_car_cell(link, first);
        if (spine->car_tag == TAG_CELL) set_cdr_cell(link, car_cell(spine));
        set_car_cell(spine, link);
    }
    return spine;
}

// Every cell the marker would reach from the spine, each pointer followed
// once; the sum keeps the loads from being dropped.
[[gnu::noinline]] long chase(const Cell* spine) {
    long sum = 0;
    for (const Cell* s = car_cell(spine);; s = cdr_cell(s)) {
        for (const Cell* c = car_cell(s);; c = cdr_cell(c)) {
            sum += c->car_tag;
            if (c->cdr_tag != TAG_CELL) break;
        }
        if (s->cdr_tag != TAG_CELL) break;
    }
    return sum;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    set_console({[](const char*) {}, [] {}, [] {}});
    heap_block_limit = 64;
    init_storage();
    init_symbols(builtin_table);
    Cell* spine = build_live_lists(50000);
    long before = collect_garbage();
    long live = static_cast<long>(block_count()) * CELLS_PER_BLOCK - before;

    double marking = 0;
    double sweeping = 0;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        while (take_free_cell()) {
        }
        sweeping += seconds_since(start);
        start = std::chrono::steady_clock::now();
        collect_garbage();
        marking += seconds_since(start);
    }

    // The same rounds as the allocation runs them: with this much live data
    // the collections are young ones, which walk no old cell.
    double young = 0;
    for (int r = 0; r < rounds; r++) {
        while (take_free_cell()) {
        }
        auto start = std::chrono::steady_clock::now();
        collect_when_out_of_cells();
        young += seconds_since(start);
    }

    auto start = std::chrono::steady_clock::now();
    long sum = 0;
    for (int r = 0; r < rounds; r++) {
        // The cells may have changed, as far as the compiler knows: each
        // round walks them again.
        asm volatile("" ::: "memory");
        sum += chase(spine);
    }
    double chasing = seconds_since(start);

    double cells = static_cast<double>(live) * rounds;
    std::printf("live cells %ld, %d rounds (checksum %ld)\n", live, rounds, sum);
    std::printf("marking %.2f ns a live cell, sweep %.2f, pointer chase %.2f; marking / chase %.2f\n",
                marking / cells * 1e9, sweeping / cells * 1e9, chasing / cells * 1e9, marking / chasing);
    std::printf("a young collection %.1f us, a full one %.1f us\n", young / rounds * 1e6, marking / rounds * 1e6);
    return 0;
}
