// Errors and non-local exits. raise_error unwinds to the top level with a
// C++ exception that carries the error as data, which the top level
// reports; catch and throw use the jump-buffer stack.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <emscripten/stack.h>
#endif

#include <string>
#include <vector>

#include "core/storage.h"
#include "core/value.h"

namespace velk {

constexpr int JUMP_LIMIT = 100;

// Every error a program can meet: its name, the code programs and reports
// know it by, and the message printed after "Error! ".
#define VELK_ERRORS(X)                                                \
    X(ARGUMENT_COUNT, 1, "Argment number is wrong !\n")               \
    X(ARGUMENT_TYPE, 2, "Argment type is wrong !\n")                  \
    X(FUNCTION_AS_VARIABLE, 3, "Function use as variable !\n")        \
    X(LAMBDA_LIST, 4, "Lambda argment is wrong !\n")                  \
    X(PROG_FORM, 5, "Prog argment is wrong !\n")                      \
    X(LOOP_FORM, 6, "Loop argment is wrong !\n")                      \
    X(GO_LABEL, 7, "Go label cannot find !\n")                        \
    X(BUILTIN_ARGUMENT, 8, "Argment is SUBR/FSUBR !\n")               \
    X(FILE_OPEN, 9, "Cannot open file !\n")                           \
    X(FILE_CLOSE, 10, "Cannot close file !\n")                        \
    X(NOT_FUNCTION, 11, "Not function !\n")                           \
    X(THROW_WITHOUT_CATCH, 12, "Throw without catch !\n")             \
    X(ARRAY_RANGE, 13, "Array number is over the range !\n")          \
    X(NOT_SETF_PLACE, 14, "This function cannot use in \"setf\" !\n") \
    X(NO_CLASS_METHOD, 20, "Cannot find class message !\n")           \
    X(NO_INSTANCE_METHOD, 21, "Cannot find instance message !\n")     \
    X(WINDOW_NUMBER, 30, "Window number is wrong !\n")                \
    X(INTERRUPTED, 31, "Interrupted !\n")

enum ErrorCode : int {
#define VELK_ERROR_CODE(name, code, text) ERROR_##name = code,
    VELK_ERRORS(VELK_ERROR_CODE)
#undef VELK_ERROR_CODE
};

// Thrown by raise_error; nothing is printed until the top level reports
// it. `form` is the form applied last (the nil record's carrier at first).
struct LispError {
    ErrorCode code;
    Cell* form;
};
// Thrown by throw: resumes the catch whose jump-buffer depth is `level`.
struct LispThrow {
    int level;
};
// Thrown after a failure that sets fatal_flag and cannot let the computation
// go on (protect stack full, machine stack exhausted, no cell left).
struct FatalStop {};
// Thrown when the user drops the datum being read at the top level: the
// loop starts over at a fresh prompt, nothing reported.
struct DatumAbandoned {};

extern Cell* current_form;

[[noreturn]] void raise_error(ErrorCode code);
const char* error_message(ErrorCode code);

// "Error! " and the code's message, on the console.
void report_message(ErrorCode code);

// What an error gathers while it unwinds, innermost first, written after
// its report: where a load stopped, and the user functions it left.
struct TraceLine {
    bool frame;  // a function's frame, shown only when backtraces are on
    std::string text;
};
extern std::vector<TraceLine> error_trace;

// The one way a fatal message is written: where reports go (see
// ReportScope), with fatal_flag and stopped_by_failure set.
void report_failure(const char* message);

// Print "Error! Stack over flow!!\n", set fatal_flag and unwind.
[[noreturn]] void stack_overflow();
// The same without the unwinding, for a front end whose machine stack ran
// out before the guard saw it.
void report_stack_overflow();

// Machine-stack guard for every recursive walk over user data.
extern char* stack_floor;
void init_stack_guard();
#if defined(__x86_64__)
// Named, the register is compared in place (no copy into another first).
register char* stack_register asm("rsp");
#endif
// Read from the register, not from a local's address: a function whose
// local escapes cannot end in a tail call.
inline char* stack_pointer() {
#if defined(__x86_64__)
    return stack_register;
#elif defined(__i386__)
    char* sp;
    asm("mov %%esp, %0" : "=r"(sp));
    return sp;
#elif defined(__aarch64__)
    char* sp;
    asm("mov %0, sp" : "=r"(sp));
    return sp;
#elif defined(__EMSCRIPTEN__)
    // The stack of locals that live in memory, not the engine's own.
    return reinterpret_cast<char*>(emscripten_stack_get_current());
#else
    return static_cast<char*>(__builtin_frame_address(0));
#endif
}
inline void check_stack() {
    if (stack_pointer() < stack_floor) stack_overflow();
}
#if defined(__EMSCRIPTEN__)
// The engine's own stack is small and fixed: once the stack of locals has
// passed fresh_stack_mark, an evaluation goes on on a fresh engine stack
// (web/stack.cpp). A null mark never switches.
extern char* fresh_stack_mark;
void run_on_fresh_stack(void (*body)(void*), void* data);
inline bool engine_stack_low() { return stack_pointer() < fresh_stack_mark; }
// f() on a fresh engine stack; what it throws is thrown again here.
template <typename F>
auto on_fresh_stack(F f) -> decltype(f()) {
    using Result = decltype(f());
    struct Frame {
        F* body;
        Result result;
    } frame{&f, {}};
    run_on_fresh_stack(
        [](void* p) {
            auto* fr = static_cast<Frame*>(p);
            fr->result = (*fr->body)();
        },
        &frame);
    return frame.result;
}
#endif

struct JumpEntry {
    int protect_depth;
    int prog_depth;
    int binding_depth;
    int value_depth;  // so that a frame may pop a value itself, not on unwinding
};
extern int jump_depth;
extern JumpEntry jump_stack[JUMP_LIMIT];

// False (after the overflow message and fatal_flag) when the stack is full.
bool push_jump();
// Restores the saved depths of the top entry; false on underflow.
bool pop_jump();

}  // namespace velk
