// Numbers as the printer writes them, without going through printf: the
// same bytes as "%ld", "%g", and the file form of a float.
#pragma once

#include <cstddef>

namespace velk {

// Room enough for any of the forms below and a NUL.
constexpr std::size_t NUMBER_TEXT_MAX = 40;

// Each writes the text and a NUL into out and answers the text's length.
std::size_t long_text(char* out, long n);
// "%g" of d.
std::size_t float_text(char* out, double d);
// "%g" of d when that reads back as d, else "%.15g" when that does, else
// "%.17g": the fewest of those digits that give the same number again.
std::size_t file_float_text(char* out, double d);

}  // namespace velk
