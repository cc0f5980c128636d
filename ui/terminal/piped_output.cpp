#include "ui/terminal/piped_output.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/termination.h"

namespace velk {

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 16;
// The helper only waits and flushes. A raw thread on a small stack: it
// allocates nothing, so it needs no heap of its own to start or to end.
constexpr std::size_t HELPER_STACK_SIZE = 1 << 16;

std::mutex lock;
std::condition_variable wake;
// Set under the lock by the first write after a flush began, so that the
// helper cannot miss it; read without it by every write. A write that sees
// it set is flushed by the flush to come: the helper clears it before it
// flushes, and stdio's own lock orders the two.
std::atomic<bool> pending{false};
bool stopping = false;
bool piped = false;
bool running = false;  // the helper
int lines_written = 0;
pthread_t helper;
void (*report_error)() = nullptr;

void* flush_when_due(void*) {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [] { return pending.load() || stopping; });
        if (stopping) return nullptr;
        wake.wait_for(held, std::chrono::milliseconds(FLUSH_DELAY_MS), [] { return stopping; });
        pending.store(false);
        held.unlock();
        if (std::fflush(stdout) == EOF) report_error();
        held.lock();
    }
}

// The kernel hands a signal sent to the program to either thread, most
// often the evaluating one. That one may be waiting for stdout's lock,
// which the helper holds in a write to a pipe nobody drains: only a signal
// taken by the helper makes that write return.
void relay_to_helper(int signal) {
    if (!pthread_equal(pthread_self(), helper)) pthread_kill(helper, signal);
}

// The signals that end the program are the only ones the helper takes: an
// interrupt must reach the thread that evaluates, and break its blocking
// read. The ending ones are relayed to the helper, and sent to it again
// while it is stopped, to cut short a write to a pipe nobody drains.
bool start_helper() {
    sigset_t all, before;
    sigfillset(&all);
    sigdelset(&all, SIGTERM);
    sigdelset(&all, SIGHUP);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, HELPER_STACK_SIZE);
    bool started = pthread_create(&helper, &attributes, flush_when_due, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started) termination_relay = relay_to_helper;
    return started;
}

}  // namespace

void start_piped_output(void (*on_error)()) {
    report_error = on_error;
    piped = true;
    std::setvbuf(stdout, nullptr, _IOFBF, OUTPUT_BUFFER_SIZE);
}

void piped_output_written(const char* text) {
    if (!piped) return;
    if (running) {
        if (pending.load(std::memory_order_relaxed)) return;
        std::lock_guard<std::mutex> held(lock);
        pending.store(true);
        wake.notify_one();
        return;
    }
    // Until the helper runs, output is line-buffered (and stays so if the
    // thread cannot start).
    if (!std::strchr(text, '\n')) return;
    if (std::fflush(stdout) == EOF) report_error();
    if (++lines_written == LINES_BEFORE_HELPER) running = start_helper();
}

void stop_piped_output() {
    if (!running) return;
    termination_relay = nullptr;
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
        wake.notify_one();
    }
    int signal = termination_signal;
    if (signal == SIGTERM || signal == SIGHUP) {
        // Sent again until the helper ends: it may have been on its way into
        // the write when the first one came.
        for (;;) {
            pthread_kill(helper, signal);
            timespec deadline;
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_nsec += 100'000'000;
            if (deadline.tv_nsec >= 1'000'000'000) {
                deadline.tv_sec++;
                deadline.tv_nsec -= 1'000'000'000;
            }
            if (pthread_timedjoin_np(helper, nullptr, &deadline) != ETIMEDOUT) break;
        }
    } else {
        pthread_join(helper, nullptr);
    }
    running = false;
}

}  // namespace velk
