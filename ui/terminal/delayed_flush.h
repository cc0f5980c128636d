// Standard output to a pipe or a file goes out in blocks, not in a write
// per line, and still reaches its reader soon after it is printed: a
// helper thread flushes what has waited for FLUSH_DELAY_MS.
#pragma once

namespace velk {

constexpr int FLUSH_DELAY_MS = 20;

// Makes standard output fully buffered with the helper flushing it; false
// (and line buffering kept) when the thread cannot start. `on_error` runs
// on the helper's thread when a flush fails.
bool start_delayed_flush(void (*on_error)());
// Called after each write to standard output.
void note_output_pending();
// Stops the helper; the caller flushes what is left.
void stop_delayed_flush();

}  // namespace velk
