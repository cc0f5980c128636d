#include "core/error.h"

#include <sys/resource.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/stack.h>
#endif

#include <algorithm>

#include "core/console.h"
#include "core/interrupt.h"

namespace velk {

Cell* current_form = nullptr;
int jump_depth = 0;
JumpEntry jump_stack[JUMP_LIMIT];
char* stack_floor = nullptr;

const char* error_message(ErrorCode code) {
    switch (code) {
#define VELK_ERROR_TEXT(name, code, text) \
    case ERROR_##name: return text;
        VELK_ERRORS(VELK_ERROR_TEXT)
#undef VELK_ERROR_TEXT
    }
    return "";
}

void report_message(ErrorCode code) {
    console_write("Error! ");
    console_write(error_message(code));
}

std::vector<TraceLine> error_trace;

void raise_error(ErrorCode code) { throw LispError{code, current_form ? current_form : &nil_cell}; }

void report_failure(const char* message) {
    {
        ReportScope report;
        console_write(message);
    }
    fatal_flag = true;
    stopped_by_failure = true;
}

void report_stack_overflow() { report_failure("Error! Stack over flow!!\n"); }

void stack_overflow() {
    report_stack_overflow();
    throw FatalStop{};
}

// Leaves room below the floor for an error report and the unwinding. The
// soft limit is raised where allowed: Linux grows the main stack up to the
// limit in force when it faults, and keeps at least 128 MiB free below it.
void init_stack_guard() {
    constexpr rlim_t margin = 512ull << 10;
#ifdef __EMSCRIPTEN__
    // The stack is a fixed region of linear memory that no limit reports
    // (getrlimit answers infinity): its end is known exactly.
    auto end = reinterpret_cast<char*>(emscripten_stack_get_end());
    auto base = reinterpret_cast<char*>(emscripten_stack_get_base());
    stack_floor = end + std::min<std::size_t>(margin, static_cast<std::size_t>(base - end) / 4);
#else
    constexpr rlim_t wanted = 64ull << 20;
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
#endif
}

bool push_jump() {
    if (jump_depth >= JUMP_LIMIT) {
        report_failure("Global jump buffer over flow !!\n");
        return false;
    }
    jump_stack[jump_depth++] = {protect_depth(), prog_stack.depth(), binding_stack.depth(), value_stack.depth()};
    return true;
}

bool pop_jump() {
    if (jump_depth <= 0) {
        report_failure("Global jump buffer under flow !!\n");
        return false;
    }
    const JumpEntry& e = jump_stack[--jump_depth];
    set_protect_depth(e.protect_depth);
    prog_stack.cut_to(e.prog_depth);
    binding_stack.cut_to(e.binding_depth);
    value_stack.cut_to(e.value_depth);
    return true;
}

}  // namespace velk
