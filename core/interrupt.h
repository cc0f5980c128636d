// Ctrl-C: the signal handler only raises a flag; the evaluator stops at its
// next safe point and returns to the prompt as an error does.
#pragma once

#include <csignal>

namespace velk {

constexpr int ERROR_INTERRUPTED = 31;

extern volatile std::sig_atomic_t interrupt_requested;

[[noreturn]] void raise_interrupt();

inline void check_interrupt() {
    if (interrupt_requested) raise_interrupt();
}

// Routes SIGINT to the flag (the terminal front end, when interactive).
void catch_interrupts();

}  // namespace velk
