#include "session/toplevel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "builtins/files.h"
#include "core/console.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/list_builder.h"
#include "core/storage.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "eval/eval.h"
#include "reader/printer.h"
#include "reader/reader.h"
#include "session/embed.h"
#include "session/report.h"

namespace velk {

std::vector<std::string> startup_files;

namespace {

// The line naming the build; the browser's build gives its own.
#ifndef VELK_EDITION_LINE
#define VELK_EDITION_LINE "*     Linux edition (Qt 6)       *"
#endif

void print_banner() {
    console_write("**********************************\n");
    console_write("*   VELK for Windows Ver.1.01    *\n");
    console_write(VELK_EDITION_LINE "\n");
    console_write("**********************************\n");
}

// Runs `step` with the top level as its resumption point: an error, a
// stray throw or a fatal stop ends it; answers false when one did.
template <typename Step>
bool guarded(Step step) {
    // Reported outside the handler: the report's printing may meet an
    // interrupt or a stop, which must not escape from a handler.
    LispError error{};
    bool failed = false;
    try {
        step();
        return true;
    } catch (const LispError& caught) {
        error = caught;
        failed = true;
    } catch (const LispThrow&) {
    } catch (const FatalStop&) {
    } catch (const DatumAbandoned&) {
    } catch (const std::bad_alloc&) {
        // Memory a C++ container wanted: the storage manager's stop.
        report_failure("Cannot get memory !!\n");
    }
    if (failed) {
        try {
            report_error(error);
        } catch (const FatalStop&) {
        }
    }
    return false;
}

void load_auto_file() {
    console_write("***** Now reading \"auto.vk\" ! *****\n");
    reset_session_state();
    guarded([] { bi_load(make_string("auto.vk")); });
}

// A file named on the command line is loaded by evaluating (load "name"), so
// that its errors are reported as the user would see them at the prompt.
void load_named_file(const char* name) {
    reset_session_state();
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

// A file that opens for reading, errno telling why not; a directory opens
// but reads as nothing.
bool readable(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    struct stat info;
    bool directory = fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode);
    std::fclose(f);
    if (directory) errno = EISDIR;
    return !directory;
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

// auto.vk runs with the rights of whoever starts velk, so a file that
// someone else could have written is not run: one owned by another user
// (root excepted) or writable by its group or by others is skipped, with
// one line on standard error saying why and how to load it.
bool auto_file_trusted(const char* name) {
#ifdef __EMSCRIPTEN__
    // The page's files are the one user's: they have no owners to tell apart.
    return true;
#endif
    struct stat info;
    if (stat(name, &info) != 0) return false;
    char why[64];
    if (info.st_uid != geteuid() && info.st_uid != 0) {
        std::snprintf(why, sizeof why, "it is owned by another user (uid %lu)",
                      static_cast<unsigned long>(info.st_uid));
    } else if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        std::snprintf(why, sizeof why, "others than its owner may write to it");
    } else {
        return true;
    }
    std::fflush(stdout);
    std::fprintf(stderr,
                 "velk: %s is not loaded: %s; load it with (load \"%s\"), or start with --no-auto to silence this\n",
                 name, why, name);
    return false;
}

// Script and eval modes: what the program prints goes to standard output;
// reports, prompts and echoes do not.
void start_quiet() {
    console_quiet = true;
    start_reports(ReportPlace::STANDARD_ERROR, true);
}

// The first file that cannot be loaded, or whose loading raised an error,
// ends a script.
bool load_quietly(const std::string& given) {
    // Standard input read as a file: a pipe's lines come once, in order.
    std::string name = given == "-" ? "/dev/stdin" : given;
    if (!readable(name.c_str())) {
        std::fprintf(stderr, "velk: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    reset_session_state();
    return guarded([&name] { load_file(make_string(name.c_str()), true); }) && !stopped_by_failure;
}

// Exactly one datum, as the command line gave it: a list left open or text
// after the datum would otherwise be mended or dropped without a word.
bool evaluate_eval_option(const std::string& source) {
    reset_session_state();
    bool done = guarded([&source] {
        Cell* text = make_string(source.c_str());
        Protect keep_text(text);
        TextShape shape;
        Cell* datum = read_sole_datum(car_cell(text), &shape);
        if (shape != TextShape::ONE_DATUM) {
            std::fprintf(stderr, "velk: -e %s: %s\n", source.c_str(),
                         shape == TextShape::UNCLOSED ? "a list is not closed" : "text after the datum");
            stopped_by_failure = true;
            return;
        }
        Protect keep(datum);
        Cell* value = eval(datum);
        if (!fatal_flag) print_value(PRINT_CONSOLE, value);
    });
    return done && !stopped_by_failure;
}

// argv: the script's words as a list of strings.
void define_script_arguments(const std::vector<std::string>& words) {
    Symbol* variable = car_sym(intern("argv"));
    ListBuilder list;
    for (const std::string& word : words) list.link_cell(make_string(word.c_str()));
    Cell* value = list.finish();
    variable->value_tag = value->car_tag;
    variable->value = value->car;
}

int run_script(const TopLevelOptions& options) {
    start_quiet();
    console_end_reads_nil = true;
    start_session(options.session);
    if (fatal_flag) return 1;
    for (const std::string& name : startup_files) {
        if (!load_quietly(name)) return 1;
        if (fatal_flag) return 0;
    }
    for (const TopLevelOptions::Step& step : options.steps) {
        if (step.kind == TopLevelOptions::Step::SCRIPT) {
            reset_session_state();
            if (!guarded([&options] { define_script_arguments(options.script_arguments); })) return 1;
        }
        bool done =
            step.kind == TopLevelOptions::Step::SCRIPT ? load_quietly(step.text) : evaluate_eval_option(step.text);
        if (!done) return 1;
        if (fatal_flag) return 0;
    }
    return 0;
}

}  // namespace

int top_level(const TopLevelOptions& options) {
    if (!options.steps.empty()) return run_script(options);
    start_reports(ReportPlace::CONSOLE, options.backtrace);
    print_banner();
    start_session(options.session);
    if (fatal_flag) return 0;
    if (options.load_auto && readable_regular_file("auto.vk") && auto_file_trusted("auto.vk")) load_auto_file();
    for (const std::string& name : startup_files) {
        if (fatal_flag) return 0;
        load_named_file(name.c_str());
    }
    while (!fatal_flag) {
        reset_session_state();
        forget_place();
        guarded([] {
            top_level_reading = true;
            Cell* datum = read_line_datum(CONSOLE_SOURCE);
            top_level_reading = false;
            Protect keep(datum);
            Cell* value = eval(datum);
            if (fatal_flag) return;
            print_value(PRINT_CONSOLE, value);
        });
        top_level_reading = false;
    }
    return 0;
}

}  // namespace velk
