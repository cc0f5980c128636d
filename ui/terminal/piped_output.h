// Standard output to a pipe or a file. Each line is written as it ends
// until the program has printed LINES_BEFORE_HELPER of them; from then on
// output goes out in blocks, and a helper thread writes what has waited
// FLUSH_DELAY_MS, so a reader still sees each line soon after it is
// printed. (Starting and ending the thread costs about what a few hundred
// writes do, and most runs print a few lines.)
#pragma once

namespace velk {

constexpr int FLUSH_DELAY_MS = 20;
constexpr int LINES_BEFORE_HELPER = 256;

// Before anything is written to standard output. `on_error` runs (on
// either thread) when a write fails.
void start_piped_output(void (*on_error)());
// After each write of `text` to standard output.
void piped_output_written(const char* text);
// Stops the helper; the caller flushes what is left.
void stop_piped_output();

}  // namespace velk
