// Display columns of console text, counted as a terminal counts them: a
// wide (East Asian) character two, a combining mark none, every other
// character one. A line is UTF-8 when it is valid UTF-8, else Shift-JIS,
// the same choice the text window makes when it shows the line.
#pragma once

#include <cstddef>
#include <vector>

namespace velk {

int codepoint_columns(char32_t c);
// The length of the UTF-8 sequence that `lead` starts, 0 when it starts none.
int utf8_length(unsigned char lead);
// The code point of a complete sequence, or -1 when it is not valid UTF-8.
long utf8_decode(const unsigned char* bytes, int length);
bool valid_utf8(const char* bytes, std::size_t length);
// The length of the Shift-JIS character that `lead` starts (1 or 2).
int sjis_length(unsigned char lead);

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
