#include "reader/printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/strings.h"

namespace velk {

namespace {

inline bool is_console(int mode) { return mode == PRINT_CONSOLE || mode == PRINT_INLINE; }

// The stream of a file mode; null for the console and for modes naming no
// slot.
inline std::FILE* file_of(int mode) {
    if (mode < 0 || mode >= FILE_SLOTS) return nullptr;
    return file_table[mode].stream;
}

void out(int mode, const char* text) {
    if (is_console(mode)) {
        console_write(text);
    } else if (std::FILE* f = file_of(mode)) {
        std::fputs(text, f);
    }
}

void out_format(int mode, const char* format, long n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, n);
    out(mode, buffer);
}

// `format` holds one "%g". In a file the number gets as many digits as
// reading it back needs: "%g" alone writes 123456789 as 1.23457e+08.
void out_double(int mode, const char* format, double d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, d);
    if (!is_console(mode)) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", d);
        if (std::strtod(number, nullptr) != d && d == d) {
            std::snprintf(number, sizeof number, "%.15g", d);
            if (std::strtod(number, nullptr) != d) std::snprintf(number, sizeof number, "%.17g", d);
            const char* at = std::strstr(format, "%g");
            std::snprintf(buffer, sizeof buffer, "%.*s%s%s", static_cast<int>(at - format), format, number, at + 2);
        }
    }
    out(mode, buffer);
}

void out_name(int mode, Word symbol) { print_string_chars(mode, sym_of(symbol)->name); }

// Lists and arrays nested in cars are printed recursively. The depth is
// bounded by a count, as deep as the protect stack lets the reader and the
// evaluator go, so that every build stops at the same place, well before the
// machine stack runs out.
constexpr int PRINT_NESTING_LIMIT = PROTECT_LIMIT;
int print_nesting = 0;

class NestedPrint {
public:
    NestedPrint() {
        if (print_nesting >= PRINT_NESTING_LIMIT) stack_overflow();
        check_stack();
        print_nesting++;
    }
    ~NestedPrint() { print_nesting--; }
    NestedPrint(const NestedPrint&) = delete;
    NestedPrint& operator=(const NestedPrint&) = delete;
};

void print_element(int mode, const Cell* cell);

void print_array_slots(int mode, Word block) {
    std::int32_t n = array_count(block);
    for (std::int32_t i = 0; i < n; i++) {
        Cell* e = array_element(block, i);
        if (is_console(mode)) {
            print_element(mode, e);
        } else {
            print_value(mode, e);
        }
    }
}

void print_array_open(int mode, Word block) {
    out(mode, is_console(mode) ? "#( " : "(vector ");
    print_array_slots(mode, block);
}

// Prints the elements of a list from `c` on, then its tail. The spine is
// walked in a loop; only nested lists recurse.
void print_list_from(int mode, const Cell* c) {
    for (;;) {
        print_element(mode, c);
        switch (c->cdr_tag) {
        case TAG_CELL:
            c = cdr_cell(c);
            check_interrupt();
            continue;
        case TAG_INT: out_format(mode, ". %ld ) ", int_of(c->cdr)); return;
        case TAG_FLOAT: out_double(mode, ". %g ) ", float_word_value(c->cdr)); return;
        case TAG_STRING:
            out(mode, is_console(mode) ? ". " : ". \"");
            print_string_chars(mode, cell_of(c->cdr));
            out(mode, is_console(mode) ? " ) " : "\" ) ");
            return;
        case TAG_SYMBOL:
            if (is_nil_word(c->cdr)) {
                out(mode, ") ");
            } else {
                out(mode, ". ");
                out_name(mode, c->cdr);
                out(mode, " ) ");
            }
            return;
        case TAG_ARRAY:
            out(mode, ". ");
            print_array_open(mode, c->cdr);
            out(mode, ") ) ");
            return;
        default: out(mode, ") "); return;
        }
    }
}

// One value, as a list element (followed by its separator) or alone: the
// two layouts differ only in that separator.
void print_item(int mode, const Cell* cell, bool as_element) {
    const char* separator = as_element ? " " : "";
    switch (cell->car_tag) {
    case TAG_INT:
        out_format(mode, "%ld", int_of(cell->car));
        out(mode, separator);
        break;
    case TAG_FLOAT:
        out_double(mode, "%g", float_of(cell));
        out(mode, separator);
        break;
    case TAG_STRING:
        if (!is_console(mode)) out(mode, "\"");
        print_string_chars(mode, cell_of(cell->car));
        if (!is_console(mode)) out(mode, "\"");
        out(mode, separator);
        break;
    case TAG_SYMBOL:
        out_name(mode, cell->car);
        out(mode, separator);
        break;
    case TAG_CELL: {
        NestedPrint level;
        out(mode, "( ");
        print_list_from(mode, car_cell(cell));
        break;
    }
    case TAG_ARRAY: {
        NestedPrint level;
        print_array_open(mode, cell->car);
        out(mode, as_element ? ") " : ")");
        break;
    }
    default: break;
    }
}

void print_element(int mode, const Cell* cell) { print_item(mode, cell, true); }

}  // namespace

void print_string_chars(int mode, const Cell* chain) {
    for (;;) {
        char buffer[5];
        bool ends = false;
        for (int i = 0; i < 4; i++) {
            buffer[i] = chunk_byte(chain, i);
            if (buffer[i] == '\0') ends = true;
        }
        buffer[4] = '\0';
        out(mode, buffer);
        if (ends || chain->cdr_tag != TAG_CELL) return;
        chain = cdr_cell(chain);
    }
}

Cell* print_value(int mode, Cell* cell) {
    if (!is_console(mode) && !file_of(mode)) return cell;
    print_item(mode, cell, false);
    if (mode != PRINT_INLINE) out(mode, "\n");
    return cell;
}

// With no argument there is nothing to print but nil.
Cell* bi_print(Cell* args) { return print_value(PRINT_CONSOLE, is_args_none(args) ? &nil_cell : args); }
Cell* bi_princ(Cell* args) { return print_value(PRINT_INLINE, is_args_none(args) ? &nil_cell : args); }

}  // namespace velk
