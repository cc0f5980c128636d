#include "session/embed.h"

#include <cstring>
#include <new>

#include "builtins/files.h"
#include "core/console.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/symbols.h"
#include "eval/backtrace.h"
#include "reader/printer.h"
#include "reader/reader.h"
#include "session/registry.h"

namespace velk {

namespace {

bool started = false;

// Where the console's output goes while a text is evaluated.
std::string* captured = nullptr;
void capture_write(const char* text) { *captured += text; }

// What print writes for the car half of `cell`, line feed included.
void print_into(std::string& out, Cell* cell) {
    captured = &out;
    print_value(PRINT_CONSOLE, cell);
}

}  // namespace

bool start_session(const SessionOptions& options) {
    if (started) stop_session();
    started = true;
    fatal_flag = false;
    stopped_by_failure = false;
    heap_block_limit = options.heap_blocks;
    // Every failure of the set-up to get memory ends it in order.
    try {
        init_storage();
        if (fatal_flag) return false;
        init_symbols(builtin_table);
        forget_definitions();
    } catch (const FatalStop&) {
        return false;
    } catch (const std::bad_alloc&) {
        report_failure("Cannot get memory !!\n");
        return false;
    }
    clear_file_table();
    std::strcpy(prompt_string, ">>");
    return true;
}

void reset_session_state() {
    set_protect_depth(0);
    empty_binding_and_prog_stacks();
    jump_depth = 0;
    current_form = &nil_cell;
    error_trace.clear();
}

Evaluation evaluate_text(const std::string& text) {
    Evaluation result;
    ConsoleOps console = current_console();
    set_console({capture_write, console.pump, console.input});
    captured = &result.output;
    reset_session_state();
    try {
        Cell* value = load_text(text.data(), text.size(), "(text)");
        if (!fatal_flag) print_into(result.value, value);
    } catch (const LispError& error) {
        result.failed = true;
        result.error.code = error.code;
        print_into(result.error.form, error.form);
        for (const TraceLine& line : error_trace) result.error.trace.push_back(line.text);
        error_trace.clear();
    } catch (const LispThrow&) {
        // A throw no catch took ends the evaluation quietly, as at the prompt.
    } catch (const FatalStop&) {
    } catch (const DatumAbandoned&) {
    } catch (const std::bad_alloc&) {
        report_failure("Cannot get memory !!\n");
    }
    result.stopped = fatal_flag;
    captured = nullptr;
    set_console(console);
    return result;
}

void interrupt_session() {
    interrupt_requested = INTERRUPT_REQUESTED;
    wake_waits();
}

void stop_session() {
    if (!started) return;
    close_all_files();
    release_storage();
    started = false;
}

}  // namespace velk
