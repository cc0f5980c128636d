// SIGTERM and SIGHUP end the program in order, as (bye) does: the handler
// only notes the signal and wakes any wait; the evaluator stops at its next
// safe point, the front end saves and closes what it holds, every file slot
// is flushed and closed, and the exit status is 128 + the signal. Output
// to a closed pipe ends it the same way, as SIGPIPE would.
#pragma once

#include <atomic>
#include <csignal>

namespace velk {

// The signal that asked the program to end, 0 while none did.
extern volatile std::sig_atomic_t termination_signal;
// How many times the program was asked to end; a front end's relay of one
// request to its own thread is not counted again. A second request gives
// up a write that waits for a peer that does not drain.
extern volatile std::sig_atomic_t termination_requests;

void catch_termination_signals();
// Run by the handler, once the signal is noted, on the thread that took it.
// A front end whose helper thread may hold a lock the evaluator waits on
// sends the signal on to the helper from here, so that the helper's
// blocking call returns. Must be async-signal-safe.
extern std::atomic<void (*)(int signal)> termination_relay;
// Async-signal-safe: records `signal` (the first one counts) and makes the
// next safe point stop.
void request_termination(int signal);
// Called at a safe point once termination_signal is set: sets fatal_flag
// and unwinds to the top level.
[[noreturn]] void stop_for_termination();
// The program's exit status: `normal` unless a signal ended it.
int exit_status(int normal);

}  // namespace velk
