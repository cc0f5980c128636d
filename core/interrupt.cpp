/*
 * Turns SIGINT into a flag and a byte in a pipe, leaving the real work to a safe point outside the
 * signal handler. The flag stops running evaluation through service_interrupt, while the byte ends
 * a wait on the pipe. A due poll shares the same flag and may itself turn into an interrupt.
 */
#include "core/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "core/error.h"
#include "core/termination.h"

namespace velk {

volatile std::sig_atomic_t interrupt_requested = 0;
void (*before_interrupt_report)() = nullptr;
void (*interrupt_poll)() = nullptr;

namespace {

int wakeup_pipe[2] = {-1, -1};

void on_interrupt(int) {
    interrupt_requested = INTERRUPT_REQUESTED;
    wake_waits();
}

}  // namespace

void wake_waits() {
    if (wakeup_pipe[1] >= 0) {
        char byte = 1;
        // A failed write can be ignored: when the pipe is full it is already readable.
        ssize_t ignored = write(wakeup_pipe[1], &byte, 1);
        (void)ignored;
    }
}

void raise_interrupt() {
    if (termination_signal) stop_for_termination();
    interrupt_requested = 0;
    // Drained after the flag is cleared, so a signal arriving in between loses its byte but leaves
    // the flag set for the next safe point.
    drain_interrupt_wakeups();
    if (before_interrupt_report) before_interrupt_report();
    raise_error(ERROR_INTERRUPTED);
}

void service_interrupt() {
    if (interrupt_requested == INTERRUPT_POLL_DUE) {
        // Cleared before the poll runs, so that a request made by the poll survives for the test
        // below.
        interrupt_requested = 0;
        if (interrupt_poll) interrupt_poll();
        if (interrupt_requested != INTERRUPT_REQUESTED && !termination_signal) return;
    }
    raise_interrupt();
}

// Without SA_RESTART, so that a blocking read or wait returns and sees the
// flag.
void open_wakeup_pipe() {
    if (wakeup_pipe[0] < 0 && pipe(wakeup_pipe) == 0) {
        for (int fd : wakeup_pipe) {
            // Both ends are non-blocking: the handler cannot hang on a full pipe, and draining
            // stops at an empty one.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

void catch_signals(void (*handler)(int), std::initializer_list<int> numbers) {
    open_wakeup_pipe();
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int number : numbers) sigaction(number, &action, nullptr);
}

void catch_interrupts() { catch_signals(on_interrupt, {SIGINT}); }

int interrupt_wakeup_fd() { return wakeup_pipe[0]; }

void drain_interrupt_wakeups() {
    if (wakeup_pipe[0] < 0) return;
    char bytes[64];
    while (read(wakeup_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace velk
