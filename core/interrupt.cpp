#include "core/interrupt.h"

#include <signal.h>

#include "core/error.h"

namespace velk {

volatile std::sig_atomic_t interrupt_requested = 0;

void raise_interrupt() {
    interrupt_requested = 0;
    raise_error(ERROR_INTERRUPTED);
}

namespace {
void on_interrupt(int) { interrupt_requested = 1; }
}  // namespace

// Without SA_RESTART, so that a wait for input or for an event returns and
// sees the flag.
void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace velk
