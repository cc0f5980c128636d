// Character sources of the reader: a line source (the console or a file
// slot, through the shared line buffer) or a string source (a chain).
#pragma once

#include "core/console.h"
#include "core/value.h"

namespace velk {

constexpr int CONSOLE_SOURCE = -1;

extern int line_position;
// The text of the current line: the console's line buffer, or the line
// read from a file.
extern const char* line_text;

struct Source {
    bool is_string;
    int selector;       // line source: CONSOLE_SOURCE or a file slot
    const Cell* chunk;  // string source: current chunk, null past the chain
    int index;          // string source: next byte within the chunk
    int* depth;         // open lists of the datum being read

    char peek() const {
        if (!is_string) return line_text[line_position];
        return chunk ? reinterpret_cast<const char*>(&chunk->car)[index] : '\0';
    }
    // The character after the current one, which is not the end of the
    // text; the source does not move (a line source's position is global).
    char peek_second() const {
        if (!is_string) return line_text[line_position + 1];
        if (index < 3) return reinterpret_cast<const char*>(&chunk->car)[index + 1];
        return chunk->cdr_tag == TAG_CELL ? reinterpret_cast<const char*>(&cell_of(chunk->cdr)->car)[0] : '\0';
    }
    // Never called on the end of the text.
    void advance() {
        if (!is_string) {
            line_position++;
            return;
        }
        if (++index == 4) {
            chunk = chunk->cdr_tag == TAG_CELL ? cell_of(chunk->cdr) : nullptr;
            index = 0;
        }
    }
};

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace velk
