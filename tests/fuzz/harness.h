// A fresh interpreter for one fuzz input, fed from the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::fuzz {

// Starts an interpreter whose console reads the lines of `input` and
// discards output; the console closes at the end of the input.
void start(const std::uint8_t* data, std::size_t size);
// Gives back what the interpreter took.
void finish();

}  // namespace velk::fuzz
