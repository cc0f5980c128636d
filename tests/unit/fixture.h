// A fresh interpreter for each test, with the console captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/storage.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "eval/eval.h"
#include "reader/printer.h"
#include "reader/reader.h"
#include "session/registry.h"
#include "session/report.h"

namespace velk::testing {

inline std::string& console_output() {
    static std::string out;
    return out;
}

class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        console_output().clear();
        set_console({[](const char* t) { console_output() += t; }, [] {}, [] { console_closed(); }});
        init_stack_guard();
        fatal_flag = false;
        gc_report = false;
        set_gc_stress(0);
        heap_block_limit = DEFAULT_HEAP_BLOCKS;
        restart();
    }

    void TearDown() override { release_storage(); }

    // A new heap and symbol table, the old ones given back.
    static void restart() {
        release_storage();
        init_storage();
        init_symbols(builtin_table);
        clear_file_table();
    }

    // The first datum of `text`, read as s2l reads it.
    static Cell* read(const char* text) {
        Cell* s = make_string(text);
        Protect keep(s);
        return read_string_datum(car_cell(s));
    }

    // What print writes for the car half of `c`, without the line feed.
    static std::string printed(Cell* c) {
        console_output().clear();
        print_value(PRINT_INLINE, c);
        return console_output();
    }

    static std::string reprint(const char* text) { return printed(read(text)); }

    // What evaluating the first datum of `text` writes: its value printed,
    // or the error's message.
    static std::string output_of(const char* text) {
        Cell* form = read(text);
        Protect keep(form);
        console_output().clear();
        try {
            print_value(PRINT_CONSOLE, eval(form));
        } catch (const LispError& error) {
            report_error(error);
        }
        return console_output();
    }
};

}  // namespace velk::testing
