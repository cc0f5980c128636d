// Ctrl-C: the signal handler only raises a flag (and wakes any wait through
// a pipe); the evaluator stops at its next safe point and returns to the
// prompt as an error does.
#pragma once

#include <csignal>
#include <initializer_list>

namespace velk {

// INTERRUPT_REQUESTED after Ctrl-C; INTERRUPT_POLL_DUE when a front end's
// timer asks for its events to be looked at. Any non-zero value takes the
// slow path, so a safe point stays one load.
constexpr std::sig_atomic_t INTERRUPT_REQUESTED = 1;
constexpr std::sig_atomic_t INTERRUPT_POLL_DUE = 2;
extern volatile std::sig_atomic_t interrupt_requested;
// Run at a safe point when a poll is due; it may request an interrupt. It
// must not evaluate anything.
extern void (*interrupt_poll)();

[[noreturn]] void raise_interrupt();
// The slow path of a safe point: a poll that is due, then a requested
// interrupt, if any.
void service_interrupt();
// Called before the report of an interrupt: a terminal ends the line its
// driver echoed "^C" on.
extern void (*before_interrupt_report)();

// The flag compared in place where the machine allows it: a volatile is
// otherwise loaded into a register and tested there, one instruction more
// at every safe point. The asm is volatile, so it is never hoisted out of a
// loop.
inline bool interrupt_pending() {
#if defined(__x86_64__) && defined(__GCC_ASM_FLAG_OUTPUTS__)
    bool pending;
    asm volatile("cmpl $0, %1" : "=@ccne"(pending) : "m"(interrupt_requested));
    return pending;
#else
    return interrupt_requested != 0;
#endif
}

inline void check_interrupt() {
    if (interrupt_pending()) service_interrupt();
}

// Routes SIGINT to the flag, whatever standard input is.
void catch_interrupts();
// Readable after each SIGINT, so that waits for input or events wake up;
// -1 until catch_interrupts ran.
int interrupt_wakeup_fd();
// Makes the wake-up pipe (once); every signal that must end a wait writes
// to it.
void open_wakeup_pipe();
// Opens the wake-up pipe and has `handler` catch each of the signals `numbers`.
void catch_signals(void (*handler)(int), std::initializer_list<int> numbers);
// Async-signal-safe: makes the wake-up pipe readable.
void wake_waits();
// Empties the wake-up pipe (the flag stays as it is).
void drain_interrupt_wakeups();

}  // namespace velk
