// Ctrl-C: the signal handler only raises a flag (and wakes any wait through
// a pipe); the evaluator stops at its next safe point and returns to the
// prompt as an error does.
#pragma once

#include <csignal>

namespace velk {

constexpr int ERROR_INTERRUPTED = 31;

extern volatile std::sig_atomic_t interrupt_requested;

[[noreturn]] void raise_interrupt();
// Called before the report of an interrupt: a terminal ends the line its
// driver echoed "^C" on.
extern void (*before_interrupt_report)();

inline void check_interrupt() {
    if (interrupt_requested) raise_interrupt();
}

// Routes SIGINT to the flag (when a person at a terminal can press Ctrl-C).
void catch_interrupts();
// Readable after each SIGINT, so that waits for input or events wake up;
// -1 until catch_interrupts ran.
int interrupt_wakeup_fd();
// Makes the wake-up pipe (once); every signal that must end a wait writes
// to it.
void open_wakeup_pipe();
// Async-signal-safe: makes the wake-up pipe readable.
void wake_waits();
// Empties the wake-up pipe (the flag stays as it is).
void drain_interrupt_wakeups();

}  // namespace velk
