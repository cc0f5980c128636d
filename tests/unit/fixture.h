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
#include "session/embed.h"
#include "session/registry.h"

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
        start_session();
    }

    void TearDown() override { stop_session(); }

    // A new heap and symbol table, the old ones given back; the heap's
    // limit is kept.
    static void restart() { start_session({heap_block_limit}); }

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

    // What evaluating `text` writes: what it prints, then the last value
    // printed, or the report of the error that stopped it.
    static std::string output_of(const char* text) {
        Evaluation e = evaluate_text(text);
        if (!e.failed) return e.output + e.value;
        return e.output + e.error.form + "Error! " + error_message(e.error.code);
    }
};

}  // namespace velk::testing
