#include "ui/terminal/delayed_flush.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace velk {

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 16;

std::mutex lock;
std::condition_variable wake;
// Set under the lock by the first write after a flush began, so that the
// helper cannot miss it; read without it by every write. A write that sees
// it set is flushed by the flush to come: the helper clears it before it
// flushes, and stdio's own lock orders the two.
std::atomic<bool> pending{false};
bool stopping = false;
bool running = false;
std::thread helper;
void (*report_error)() = nullptr;

void flush_when_due() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [] { return pending.load() || stopping; });
        if (stopping) return;
        wake.wait_for(held, std::chrono::milliseconds(FLUSH_DELAY_MS), [] { return stopping; });
        pending.store(false);
        held.unlock();
        if (std::fflush(stdout) == EOF && report_error) report_error();
        held.lock();
    }
}

}  // namespace

bool start_delayed_flush(void (*on_error)()) {
    report_error = on_error;
    // The helper takes no signal: an interrupt must reach the thread that
    // evaluates, and break its blocking read.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        helper = std::thread(flush_when_due);
        running = true;
    } catch (const std::system_error&) {
        running = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (running) std::setvbuf(stdout, nullptr, _IOFBF, OUTPUT_BUFFER_SIZE);
    return running;
}

void note_output_pending() {
    if (!running || pending.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> held(lock);
    pending.store(true);
    wake.notify_one();
}

void stop_delayed_flush() {
    if (!running) return;
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
        wake.notify_one();
    }
    helper.join();
    running = false;
}

}  // namespace velk
