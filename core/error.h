// Errors and non-local exits. raise_error reports and unwinds to the top
// level with a C++ exception; catch and throw use the jump-buffer stack.
#pragma once

#include "core/storage.h"
#include "core/value.h"

namespace velk {

constexpr int JUMP_LIMIT = 100;

// Thrown by raise_error after the report is printed.
struct LispError {
    int code;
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

[[noreturn]] void raise_error(int code);
const char* error_message(int code);

// Print "Error! Stack over flow!!\n", set fatal_flag and unwind.
[[noreturn]] void stack_overflow();

// Machine-stack guard for every recursive walk over user data.
extern char* stack_floor;
void init_stack_guard();
// Read from the register, not from a local's address: a function whose
// local escapes cannot end in a tail call.
inline char* stack_pointer() {
#if defined(__x86_64__)
    char* sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
#elif defined(__aarch64__)
    char* sp;
    asm("mov %0, sp" : "=r"(sp));
    return sp;
#else
    return static_cast<char*>(__builtin_frame_address(0));
#endif
}
inline void check_stack() {
    if (stack_pointer() < stack_floor) stack_overflow();
}

struct JumpEntry {
    int protect_depth;
    int prog_depth;
    int binding_depth;
};
extern int jump_depth;
extern JumpEntry jump_stack[JUMP_LIMIT];

// False (after the overflow message and fatal_flag) when the stack is full.
bool push_jump();
// Restores the saved depths of the top entry; false on underflow.
bool pop_jump();

}  // namespace velk
