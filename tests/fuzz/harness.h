// A fresh interpreter for one fuzz input, fed from the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::fuzz {

// Points the console at the lines of `input` (output is discarded unless
// VELK_FUZZ_ECHO is set; the console closes at the end of the input) and
// resets the interpreter's globals, without setting up storage.
void prepare(const std::uint8_t* data, std::size_t size);
// prepare, then storage, the symbol table and the file table.
void start(const std::uint8_t* data, std::size_t size);
// Gives back what the interpreter took, arrays included.
void finish();

// Once per process: makes a scratch folder (removing those of fuzzing
// processes that are gone) and lets the file built-ins reach only relative
// names that stay inside it. Each run enters it; finish leaves it.
void confine_to_scratch();
// Empties the scratch folder and enters it again, so that no run sees what
// an earlier one wrote.
void clear_scratch();

// A run may take this much CPU time; then it is interrupted as Ctrl-C
// would, and the console closes at its next read.
void arm_deadline();
void disarm_deadline();

}  // namespace velk::fuzz
