#include "core/toplevel.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "builtins/filetable.h"
#include "builtins/files.h"
#include "core/console.h"
#include "core/error.h"
#include "core/registry.h"
#include "core/storage.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "eval/eval.h"
#include "reader/printer.h"
#include "reader/reader.h"

namespace velk {

std::vector<std::string> startup_files;

namespace {

void print_banner() {
    console_write("**********************************\n");
    console_write("*   VELK for Windows Ver.1.01    *\n");
    console_write("*     Linux edition (Qt 6)       *\n");
    console_write("**********************************\n");
}

// The state every form starts from. Saved values on the binding stack are
// dropped without being written back.
void reset_state() {
    set_protect_depth(0);
    empty_binding_and_prog_stacks();
    jump_depth = 0;
    current_form = &nil_cell;
}

// Runs `step` with the top level as its resumption point: an error, a
// stray throw or a fatal stop ends it; answers false when one did.
template <typename Step>
bool guarded(Step step) {
    try {
        step();
        return true;
    } catch (const LispError&) {
    } catch (const LispThrow&) {
    } catch (const FatalStop&) {
    } catch (const std::bad_alloc&) {
        // Memory a C++ container wanted: the storage manager's stop.
        console_write("Cannot get memory !!\n");
        fatal_flag = true;
    }
    return false;
}

void load_auto_file() {
    console_write("***** Now reading \"auto.vk\" ! *****\n");
    reset_state();
    guarded([] { bi_load(make_string("auto.vk")); });
}

// A file named on the command line is loaded by evaluating (load "name"), so
// that its errors are reported as the user would see them at the prompt.
void load_named_file(const char* name) {
    reset_state();
    guarded([name] {
        Cell* file = make_string(name);
        Protect keep_file(file);
        Cell* call;
        Cell* argument;
        Cell* carrier;
        new_cell_triple(&call, &argument, &carrier);
        set_car_sym(call, find_symbol("load"));
        set_cdr_cell(call, argument);
        copy_car(argument, file);
        set_car_cell(carrier, call);
        Protect keep_carrier(carrier);
        eval(carrier);
    });
}

// Only a regular file: opening a FIFO would wait for a writer, and a
// directory opens but reads as nothing.
bool readable_regular_file(const char* name) {
    struct stat info;
    if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

void top_level() {
    print_banner();
    init_storage();
    if (fatal_flag) return;
    init_symbols(builtin_table);
    clear_file_table();
    std::strcpy(prompt_string, ">>");
    if (readable_regular_file("auto.vk")) load_auto_file();
    for (const std::string& name : startup_files) {
        if (fatal_flag) return;
        load_named_file(name.c_str());
    }
    while (!fatal_flag) {
        reset_state();
        last_place = {nullptr, true};
        guarded([] {
            Cell* datum = read_line_datum(CONSOLE_SOURCE);
            Protect keep(datum);
            Cell* value = eval(datum);
            if (fatal_flag) return;
            print_value(PRINT_CONSOLE, value);
        });
    }
}

}  // namespace velk
