#include "core/termination.h"

#include <signal.h>
#include <unistd.h>

#include "core/error.h"
#include "core/interrupt.h"
#include "core/storage.h"

namespace velk {

volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t termination_requests = 0;
std::atomic<void (*)(int)> termination_relay{nullptr};

namespace {

void on_termination(int signal, siginfo_t* info, void*) {
    bool relayed = info->si_code == SI_TKILL && info->si_pid == getpid();
    if (!relayed) request_termination(signal);
    if (auto relay = termination_relay.load()) relay(signal);
}

}  // namespace

void request_termination(int signal) {
    if (!termination_signal) termination_signal = signal;
    if (termination_requests < 2) termination_requests = termination_requests + 1;
    // The interrupt flag is the one every safe point loads; raise_interrupt
    // tells the two apart.
    interrupt_requested = INTERRUPT_REQUESTED;
    wake_waits();
}

// Without SA_RESTART, so that a blocking read returns and sees the flag
// (the streams resume their writes themselves). A write to a closed pipe
// then fails with EPIPE instead of killing the program with its files
// unflushed.
void catch_termination_signals() {
    open_wakeup_pipe();
    struct sigaction action {};
    action.sa_sigaction = on_termination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    for (int number : {SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void stop_for_termination() {
    fatal_flag = true;
    throw FatalStop{};
}

int exit_status(int normal) { return termination_signal ? 128 + termination_signal : normal; }

}  // namespace velk
