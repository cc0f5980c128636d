// Display columns of console text, counted as a terminal counts them: a
// wide (East Asian) character two, a combining mark none, every other
// character one. A line is UTF-8 when it is valid UTF-8, else Shift-JIS,
// the same choice the text window makes when it shows the line; with the
// console speaking CP932 every line is Shift-JIS.
#pragma once

#include <cstddef>
#include <vector>

#include "core/console_encoding.h"

namespace velk {

int codepoint_columns(char32_t c);
// Whether a line is shown as UTF-8: it is valid UTF-8 and the console
// does not speak CP932.
bool shown_as_utf8(const char* bytes, std::size_t length);

// One character of a line: where its bytes are and where it is shown.
struct LineChar {
    int offset, length;  // bytes
    int column, width;   // display columns
};
// The characters of a line, in order, with their columns.
std::vector<LineChar> split_line(const char* bytes, std::size_t length);
// Display columns of a whole line.
int line_columns(const char* bytes, std::size_t length);

}  // namespace velk
