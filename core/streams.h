// Streams whose blocking reads and writes survive signals. The signal's
// work (an interrupt, the orderly end) is done at the next safe point, not
// inside the call, so nothing a program handed over or was handed is lost:
// - a write broken by a signal is resumed; a Ctrl-C stops waiting for a
//   peer that does not drain, and what was left is written first by the
//   stream's next write or its close; only a second ending signal gives a
//   stalled write up;
// - a read waiting for a peer ends with EINTR (the stream's error flag set)
//   when Ctrl-C or an ending signal came, so that the reader returns the
//   bytes it took to the stream and goes to its safe point; other signals
//   are resumed.
#pragma once

#include <cstddef>
#include <cstdio>

namespace velk {

// fopen for the file slots ("rb" or "wb"); null with errno set. A name
// that opens as a directory fails with EISDIR.
std::FILE* open_stream(const char* name, const char* mode);
// Standard output becomes such a stream too (line-buffered at a terminal).
void use_resilient_stdout();
// At the end: writes what a Ctrl-C left of standard output's bytes, which
// no later output carried out. False with errno set when it cannot.
bool write_stdout_rest();
// All `n` bytes to `fd`, as above; `may_defer` lets a Ctrl-C leave the
// rest (its count in `left`) for the caller to keep. False with errno set
// when the bytes cannot be written.
bool write_fully(int fd, const char* data, std::size_t n, bool may_defer, std::size_t& left);
// After a read that failed: whether a signal broke it (the stream's error
// flag is then cleared), rather than the device.
bool read_was_interrupted(std::FILE* f);
// Gives bytes taken from `f` back to it, so that the next read sees them
// first; the interrupted read then loses nothing.
void unread(std::FILE* f, const char* bytes, std::size_t n);

}  // namespace velk
