#include "core/termination.h"

#include <signal.h>

#include "core/error.h"
#include "core/interrupt.h"
#include "core/storage.h"

namespace velk {

volatile std::sig_atomic_t termination_signal = 0;
std::atomic<void (*)(int)> termination_relay{nullptr};

namespace {

void on_termination(int signal) {
    request_termination(signal);
    if (auto relay = termination_relay.load()) relay(signal);
}

}  // namespace

void request_termination(int signal) {
    if (!termination_signal) termination_signal = signal;
    // The interrupt flag is the one every safe point loads; raise_interrupt
    // tells the two apart.
    interrupt_requested = INTERRUPT_REQUESTED;
    wake_waits();
}

// Without SA_RESTART, so that a blocking read returns and sees the flag.
// A write to a closed pipe then fails with EPIPE instead of killing the
// program with its files unflushed.
void catch_termination_signals() {
    catch_signals(on_termination, {SIGTERM, SIGHUP});
    signal(SIGPIPE, SIG_IGN);
}

void stop_for_termination() {
    fatal_flag = true;
    throw FatalStop{};
}

int exit_status(int normal) { return termination_signal ? 128 + termination_signal : normal; }

}  // namespace velk
