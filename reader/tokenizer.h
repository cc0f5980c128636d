// Tokens: strings, numbers (always floats) and symbols.
#pragma once

#include "reader/source.h"

namespace velk {

// Scans the token at the source (not a blank, parenthesis, apostrophe or the
// end) and returns a cell carrying its value.
Cell* scan_token(Source& src);

// True when the source is on a plain token that is exactly ".".
bool at_point_token(const Source& src);

// Room for a token as long as a line of `length` bytes, so that scanning
// a line never grows the token buffer past the memory budget.
void reserve_token(std::size_t length);

// True when the token text reads as a number.
bool is_number_token(const char* token);

}  // namespace velk
