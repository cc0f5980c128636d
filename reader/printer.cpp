#include "reader/printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/strings.h"
#include "reader/number_text.h"

namespace velk {

namespace {

inline bool is_console(int mode) { return mode == PRINT_CONSOLE || mode == PRINT_INLINE; }

// The stream of a file mode; null for the console and for modes naming no
// slot.
inline std::FILE* file_of(int mode) {
    if (mode < 0 || mode >= FILE_SLOTS) return nullptr;
    return file_table[mode].stream;
}

// Text on its way out. The fragments of a print gather here and leave in
// one write per print, or per full buffer, to the console or the file the
// print is for. Anything else that may write goes after them: a print to
// another place sends them first, and so do the printer's safe points
// before an interrupt or an overflow is reported, so all output keeps the
// order it would have were each fragment written at once.
constexpr std::size_t PENDING_TEXT_MAX = 1024;
struct PendingText {
    int destination = PRINT_CONSOLE;  // PRINT_CONSOLE for both console modes
    std::size_t length = 0;
    // Room past the end for a chunk's four bytes copied whole and the NUL.
    char text[PENDING_TEXT_MAX + 8];
};
PendingText pending;

void send_pending() {
    std::size_t n = pending.length;
    if (n == 0) return;
    pending.length = 0;
    pending.text[n] = '\0';
    if (pending.destination == PRINT_CONSOLE) {
        console_write(pending.text);
    } else if (std::FILE* f = file_of(pending.destination)) {
        std::fwrite(pending.text, 1, n, f);
    }
}

// Room for n more bytes (n up to NUMBER_TEXT_MAX) in the buffer of `mode`.
inline char* reserve(int mode, std::size_t n) {
    int destination = is_console(mode) ? PRINT_CONSOLE : mode;
    if (destination != pending.destination) [[unlikely]] {
        send_pending();
        pending.destination = destination;
    }
    if (pending.length + n > PENDING_TEXT_MAX) [[unlikely]]
        send_pending();
    return pending.text + pending.length;
}

inline void out_bytes(int mode, const char* text, std::size_t n) {
    std::memcpy(reserve(mode, n), text, n);
    pending.length += n;
}

template <std::size_t N>
inline void out(int mode, const char (&text)[N]) {
    out_bytes(mode, text, N - 1);
}

// The printer's safe point: an interrupt is reported after what was printed.
void check_print_interrupt() {
    if (interrupt_pending()) {
        send_pending();
        service_interrupt();
    }
}

void out_long(int mode, long n) { pending.length += long_text(reserve(mode, NUMBER_TEXT_MAX), n); }

// In a file the number gets as many digits as reading it back needs: "%g"
// alone writes 123456789 as 1.23457e+08.
void out_double(int mode, double d) {
    char* at = reserve(mode, NUMBER_TEXT_MAX);
    pending.length += is_console(mode) ? float_text(at, d) : file_float_text(at, d);
}

// The characters of a chain up to its NUL, a chunk's four bytes copied at
// once and the count advanced past those before its NUL.
void out_chars(int mode, const Cell* chain) {
    for (;;) {
        char* at = reserve(mode, 4);
        std::memcpy(at, &chain->car, 4);
        int n = 0;
        while (n < 4 && at[n] != '\0') n++;
        pending.length += static_cast<std::size_t>(n);
        if (n < 4 || chain->cdr_tag != TAG_CELL) return;
        chain = cdr_cell(chain);
    }
}

void out_name(int mode, Word symbol) { out_chars(mode, sym_of(symbol)->name); }

// Lists and arrays nested in cars are printed recursively. The depth is
// bounded by a count, as deep as the protect stack lets the reader and the
// evaluator go, so that every build stops at the same place, well before the
// machine stack runs out.
constexpr int PRINT_NESTING_LIMIT = PROTECT_LIMIT;
int print_nesting = 0;

class NestedPrint {
public:
    NestedPrint() {
        if (print_nesting >= PRINT_NESTING_LIMIT || stack_pointer() < stack_floor) [[unlikely]] {
            send_pending();
            stack_overflow();
        }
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
    if (is_console(mode)) {
        out(mode, "#( ");
    } else {
        out(mode, "(vector ");
    }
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
            check_print_interrupt();
            continue;
        case TAG_INT:
            out(mode, ". ");
            out_long(mode, int_of(c->cdr));
            out(mode, " ) ");
            return;
        case TAG_FLOAT:
            out(mode, ". ");
            out_double(mode, float_word_value(c->cdr));
            out(mode, " ) ");
            return;
        case TAG_STRING:
            if (is_console(mode)) {
                out(mode, ". ");
                out_chars(mode, cell_of(c->cdr));
                out(mode, " ) ");
            } else {
                out(mode, ". \"");
                out_chars(mode, cell_of(c->cdr));
                out(mode, "\" ) ");
            }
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
    std::size_t separator = as_element ? 1 : 0;
    switch (cell->car_tag) {
    case TAG_INT:
        out_long(mode, int_of(cell->car));
        out_bytes(mode, " ", separator);
        break;
    case TAG_FLOAT:
        out_double(mode, float_of(cell));
        out_bytes(mode, " ", separator);
        break;
    case TAG_STRING:
        if (!is_console(mode)) out(mode, "\"");
        out_chars(mode, cell_of(cell->car));
        if (!is_console(mode)) out(mode, "\"");
        out_bytes(mode, " ", separator);
        break;
    case TAG_SYMBOL:
        out_name(mode, cell->car);
        out_bytes(mode, " ", separator);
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
        out_bytes(mode, ") ", 1 + separator);
        break;
    }
    default: break;
    }
}

void print_element(int mode, const Cell* cell) { print_item(mode, cell, true); }

}  // namespace

void print_string_chars(int mode, const Cell* chain) {
    out_chars(mode, chain);
    send_pending();
}

Cell* print_value(int mode, Cell* cell) {
    if (!is_console(mode) && !file_of(mode)) return cell;
    print_item(mode, cell, false);
    if (mode != PRINT_INLINE) out(mode, "\n");
    send_pending();
    return cell;
}

// With no argument there is nothing to print but nil.
Cell* bi_print(Cell* args) { return print_value(PRINT_CONSOLE, is_args_none(args) ? &nil_cell : args); }
Cell* bi_princ(Cell* args) { return print_value(PRINT_INLINE, is_args_none(args) ? &nil_cell : args); }

}  // namespace velk
