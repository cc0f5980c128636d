#include "builtins/arrays.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/args.h"
#include "core/console.h"
#include "eval/eval.h"

namespace velk {

std::size_t array_bytes_limit = 0;
std::size_t array_bytes_taken = 0;

namespace {

// The fuzz harness caps what one input may take in arrays.
bool within_array_cap(std::size_t bytes) {
    return !array_bytes_limit || bytes <= array_bytes_limit - std::min(array_bytes_limit, array_bytes_taken);
}

// A block of n + 1 cells from the general allocator, never freed: the header
// (TAG_INT, n), then n nil elements whose mark stays 1 so that the collector
// never takes them for free cells. No memory for it is the storage
// manager's out-of-memory stop.
Word new_array_block(std::int32_t n) {
    // Where a size_t is 32 bits, a large count's byte size would wrap.
    bool fits = static_cast<std::size_t>(n) < SIZE_MAX / sizeof(Cell);
    std::size_t bytes = (static_cast<std::size_t>(n) + 1) * sizeof(Cell);
    Cell* block = fits && within_array_cap(bytes) ? static_cast<Cell*>(take_memory(bytes)) : nullptr;
    if (!block) {
        report_failure("Cannot get memory !!\n");
        throw FatalStop{};
    }
    array_bytes_taken += bytes;
    // The block's memory is uninitialised: its cells are written whole.
    init_car(block, TAG_INT, int_word(n));
    set_cdr_nil(block);
    block->mark = 1;
    for (std::int32_t i = 1; i <= n; i++) {
        init_car(block + i, TAG_SYMBOL, NIL());
        set_cdr_nil(block + i);
        block[i].mark = 1;
    }
    return word_of(block);
}

// Enters the block on the array list, whose entries the collector marks for
// the rest of the run, and answers the result cell. Until the entry is made,
// the caller keeps the elements alive.
Cell* register_array(Word block) {
    Cell* entry = new_cell();
    init_car(entry, TAG_ARRAY, block);
    init_cdr(entry, array_list.tag, array_list.word);
    array_list = {TAG_CELL, word_of(entry)};
    Cell* result = new_cell();
    init_car(result, TAG_ARRAY, block);
    return result;
}

Cell* make_array(std::int32_t n) {
    if (n <= 0) raise_error(ERROR_ARGUMENT_COUNT);
    return register_array(new_array_block(n));
}

}  // namespace

Cell* bi_make_array(Cell* args) { return make_array(index_arg(args, ERROR_ARGUMENT_COUNT)); }

Half direct_make_array(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return half_of(make_array(index_value(x, ERROR_ARGUMENT_COUNT))); });
}

Cell* bi_vector(Cell* args) {
    if (is_args_none(args)) raise_error(ERROR_ARGUMENT_COUNT);
    std::int32_t n = 1;
    for (const Cell* a = args; a->cdr_tag == TAG_CELL; a = cdr_cell(a)) n++;
    Word block = new_array_block(n);
    const Cell* a = args;
    for (std::int32_t i = 0; i < n; i++, a = next_arg(a)) {
        copy_car(array_element(block, i), a);
        note_array_store(block, a->car_tag);
    }
    Protect keep(args);
    return register_array(block);
}

namespace {

// The element an index names, recorded as the last place read.
Cell* element_at(Word block, std::int32_t i) {
    if (i < 0 || i >= array_count(block)) raise_error(ERROR_ARRAY_RANGE);
    Cell* element = array_element(block, i);
    note_array_place(element, block);
    return element;
}

}  // namespace

Cell* bi_aref(Cell* args) {
    if (args->car_tag != TAG_ARRAY || !has_second(args)) raise_error(ERROR_ARGUMENT_TYPE);
    Cell* element = element_at(args->car, index_arg(cdr_cell(args), ERROR_ARGUMENT_COUNT));
    Cell* result = new_cell();
    init_copy_car(result, element);
    return result;
}

Half direct_aref(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half x, Half y) {
        if (x.tag != TAG_ARRAY) raise_error(ERROR_ARGUMENT_TYPE);
        Cell* element = element_at(x.word, index_value(y, ERROR_ARGUMENT_COUNT));
        return Half{element->car, element->car_tag};
    });
}

}  // namespace velk
