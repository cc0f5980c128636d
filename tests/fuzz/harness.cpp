#include "harness.h"

#include <cstring>

#include "builtins/filetable.h"
#include "builtins/numbers.h"
#include "core/console.h"
#include "core/error.h"
#include "core/registry.h"
#include "core/storage.h"
#include "reader/reader.h"

namespace velk::fuzz {

namespace {

const std::uint8_t* input;
std::size_t input_size;
std::size_t input_pos;

void next_line() {
    if (input_pos >= input_size) {
        console_closed();
        return;
    }
    const std::uint8_t* start = input + input_pos;
    const void* newline = std::memchr(start, '\n', input_size - input_pos);
    std::size_t length = newline ? static_cast<const std::uint8_t*>(newline) - start : input_size - input_pos;
    input_pos += length + 1;
    store_input_line(reinterpret_cast<const char*>(start), length);
}

}  // namespace

void start(const std::uint8_t* data, std::size_t size) {
    input = data;
    input_size = size;
    input_pos = 0;
    set_console({[](const char*) {}, [] {}, next_line});
    init_stack_guard();
    fatal_flag = false;
    gc_report = false;
    random_state = 1;
    read_depth = 0;
    std::strcpy(prompt_string, ">>");
    init_storage();
    init_symbols(builtin_table);
    clear_file_table();
}

void finish() {
    close_all_files();
    release_storage();
}

}  // namespace velk::fuzz
