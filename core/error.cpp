#include "core/error.h"

#include <sys/resource.h>

#include "core/console.h"
#include "core/interrupt.h"
#include "reader/printer.h"

namespace velk {

Cell* current_form = nullptr;
int jump_depth = 0;
JumpEntry jump_stack[JUMP_LIMIT];
char* stack_floor = nullptr;

const char* error_message(int code) {
    switch (code) {
    case 1: return "Argment number is wrong !\n";
    case 2: return "Argment type is wrong !\n";
    case 3: return "Function use as variable !\n";
    case 4: return "Lambda argment is wrong !\n";
    case 5: return "Prog argment is wrong !\n";
    case 6: return "Loop argment is wrong !\n";
    case 7: return "Go label cannot find !\n";
    case 8: return "Argment is SUBR/FSUBR !\n";
    case 9: return "Cannot open file !\n";
    case 10: return "Cannot close file !\n";
    case 11: return "Not function !\n";
    case 12: return "Throw without catch !\n";
    case 13: return "Array number is over the range !\n";
    case 14: return "This function cannot use in \"setf\" !\n";
    case 20: return "Cannot find class message !\n";
    case 21: return "Cannot find instance message !\n";
    case 30: return "Window number is wrong !\n";
    case ERROR_INTERRUPTED: return "Interrupted !\n";
    default: return "";
    }
}

void raise_error(int code) {
    {
        ReportScope report;
        print_value(PRINT_CONSOLE, current_form ? current_form : &nil_cell);
        console_write("Error! ");
        console_write(error_message(code));
    }
    throw LispError{code};
}

void stack_overflow() {
    {
        ReportScope report;
        console_write("Error! Stack over flow!!\n");
    }
    fatal_flag = true;
    stopped_by_failure = true;
    throw FatalStop{};
}

// Leaves room below the floor for an error report and the unwinding. The
// soft limit is raised where allowed: Linux grows the main stack up to the
// limit in force when it faults, and keeps at least 128 MiB free below it.
void init_stack_guard() {
    constexpr rlim_t wanted = 64ull << 20;
    constexpr rlim_t margin = 512ull << 10;
    rlimit rl{};
    rlim_t size = 8ull << 20;
    if (getrlimit(RLIMIT_STACK, &rl) == 0) {
        if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < wanted &&
            (rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= wanted)) {
            rlimit raised = rl;
            raised.rlim_cur = wanted;
            if (setrlimit(RLIMIT_STACK, &raised) == 0) rl = raised;
        }
        size = rl.rlim_cur == RLIM_INFINITY ? wanted : rl.rlim_cur;
        if (size > wanted) size = wanted;
    }
    // The frames above this one (main, the C library's start-up) are small.
    rlim_t usable = size > 2 * margin ? size - margin - (64u << 10) : size / 2;
    stack_floor = static_cast<char*>(__builtin_frame_address(0)) - usable;
}

bool push_jump() {
    if (jump_depth >= JUMP_LIMIT) {
        console_write("Global jump buffer over flow !!\n");
        fatal_flag = true;
        stopped_by_failure = true;
        return false;
    }
    jump_stack[jump_depth++] = {protect_depth(), prog_stack.top, binding_stack.top};
    return true;
}

bool pop_jump() {
    if (jump_depth <= 0) {
        console_write("Global jump buffer under flow !!\n");
        fatal_flag = true;
        stopped_by_failure = true;
        return false;
    }
    const JumpEntry& e = jump_stack[--jump_depth];
    set_protect_depth(e.protect_depth);
    prog_stack.top = e.prog_depth;
    binding_stack.top = e.binding_depth;
    return true;
}

}  // namespace velk
