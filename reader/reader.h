// Text to values: one datum at a time from a line source or a string.
#pragma once

#include "reader/source.h"

namespace velk {

constexpr int PROMPT_SIZE = 20;

// Lists open in the datum being read from a line source; shown in the prompt.
extern int read_depth;
extern char prompt_string[PROMPT_SIZE];
// Set while the top level itself reads a form: a datum the user drops is
// then abandoned quietly instead of interrupting a program's read.
extern bool top_level_reading;

// Fetches a new line from the source and reads a datum from it; the end
// sentinel (&nil_cell itself) at the end of the text.
Cell* read_line_datum(int selector);
// The first datum of a string chain, or the end sentinel.
Cell* read_string_datum(const Cell* chain);
// The same, telling whether the text was that datum alone: no list left
// open at its end, nothing but blanks after it.
enum class TextShape { ONE_DATUM, UNCLOSED, TRAILING };
Cell* read_sole_datum(const Cell* chain, TextShape* shape);

// Prints the prompt and waits for the next console line.
void read_console_line();

// clang-format off
#define VELK_READER_BUILTINS(X)                      \
    X("sread", sread, SUBR, ARGS_ON_HEAP, NO_DIRECT) \
    X("read", read, SUBR, ARGS_ON_HEAP, NO_DIRECT)   \
    X("s2l", s2l, SUBR, ARGS_ON_HEAP, NO_DIRECT)
// clang-format on

VELK_READER_BUILTINS(VELK_DECLARE_BUILTIN)

}  // namespace velk
