#include "reader/reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/list_builder.h"
#include "core/streams.h"
#include "core/strings.h"
#include "reader/tokenizer.h"

namespace velk {

int read_depth = 0;
char prompt_string[PROMPT_SIZE] = ">>";
int line_position = 0;
bool top_level_reading = false;
const char* line_text = line_buffer;

namespace {

Cell* const END = &nil_cell;
int string_depth = 0;

Cell* read_item(Source& src);
Cell* read_rest(Source& src);

// The file line being read. Lines are taken whole, however long, so that a
// token is never cut where a fixed buffer would end; text after a NUL byte
// is dropped, as a C string would drop it, which keeps an endless run of
// NULs from using memory.
std::string file_line;

// One raw line without its line feed; false at the end of the stream or
// after a read error. A signal that breaks a blocking read gives the bytes
// taken back to the stream before its safe point, so that the line is
// read whole when the read comes again.
bool read_raw_line(int slot) {
    std::FILE* f = file_table[slot].stream;
    file_line.clear();
    bool any = false, past_nul = false;
    for (;;) {
        // fgets reports no length, and a NUL may be data: the block is
        // filled with line feeds first, so the first one found is either
        // the line's own (fgets put its NUL right after it) or the filling
        // just past the NUL that ends the data read (or, after a failure,
        // just past what it took).
        char block[256];
        std::memset(block, '\n', sizeof block);
        if (!std::fgets(block, sizeof block, f)) {
            if (!std::ferror(f)) return any;
            std::size_t taken = static_cast<const char*>(std::memchr(block, '\n', sizeof block)) - block;
            if (!read_was_interrupted(f)) {
                report_read_failure(slot, errno);
                return false;
            }
            // The line so far goes back too (what followed a NUL is lost,
            // as it would be dropped).
            unread(f, block, taken);
            unread(f, file_line.data(), file_line.size());
            check_interrupt();
            file_line.clear();
            any = past_nul = false;
            continue;
        }
        any = true;
        const char* end = block + sizeof block;
        const char* feed = static_cast<const char*>(std::memchr(block, '\n', sizeof block));
        bool line_ends = feed && feed + 1 < end && feed[1] == '\0';
        std::size_t length = !feed ? sizeof block - 1 : line_ends ? feed - block : feed - block - 1;
        if (!past_nul) {
            const char* nul = static_cast<const char*>(std::memchr(block, '\0', length));
            std::size_t kept = nul ? nul - block : length;
            reserve_charged(file_line, file_line.size() + kept);
            file_line.append(block, kept);
            past_nul = nul != nullptr;
        }
        if (line_ends) return true;
        check_interrupt();
    }
}

// A line from a file slot, cut at its first semicolon, without trailing
// line ends; lines left empty are skipped.
bool fetch_file_line(int slot) {
    FileSlot& file = file_table[slot];
    for (;;) {
        file.fetched_line = file.lines_read + 1;
        if (!read_raw_line(slot)) {
            file_line.clear();
            line_text = file_line.c_str();
            return false;
        }
        file.lines_read++;
        // DOS marked the end of a text file with a final Ctrl-Z.
        if (!file_line.empty() && file_line.back() == '\x1A' && std::feof(file.stream)) file_line.pop_back();
        std::size_t n = file_line.find(';');
        if (n == std::string::npos) n = file_line.size();
        while (n > 0 && (file_line[n - 1] == '\n' || file_line[n - 1] == '\r')) n--;
        file_line.resize(n);
        reserve_token(n);
        line_text = file_line.c_str();
        if (n > 0) return true;
        check_interrupt();
    }
}

// What a console line that the user dropped or ended means to the read:
// at the top level the datum is abandoned (Ctrl-D only when it is open, as
// at a fresh prompt it ends the session); a program's read is interrupted.
void check_console_line(bool continuation) {
    if (console_line_kind == LineKind::END_TYPED && continuation) {
        fatal_flag = false;
        console_is_closed = false;
        console_write("Datum dropped (Ctrl-D); Ctrl-D at an empty 0>> ends the session\n");
        console_line_kind = LineKind::ABANDONED;
    }
    if (console_line_kind != LineKind::ABANDONED) return;
    read_depth = 0;
    if (top_level_reading) throw DatumAbandoned{};
    raise_error(ERROR_INTERRUPTED);
}

bool fetch_line(Source& src) {
    line_position = 0;
    if (src.selector == CONSOLE_SOURCE) {
        line_text = line_buffer;
        bool continuation = *src.depth > 0;
        read_console_line();
        check_console_line(continuation);
        // A datum left open when the console closes can never be completed:
        // it is dropped and the program stops, rather than reading "(bye)"
        // into it for ever.
        if (continuation && console_is_closed) {
            *src.depth = 0;
            // Where the end reads as nil, it closes the datum as a file's does.
            if (console_end_reads_nil) return false;
            throw FatalStop{};
        }
        return !(console_is_closed && console_end_reads_nil);
    }
    return fetch_file_line(src.selector);
}

// The end of a file inside an open list closes it; the file slot notes it.
bool fetch_continuation(Source& src) {
    if (fetch_line(src)) return true;
    if (src.selector != CONSOLE_SOURCE) file_table[src.selector].ended_open = true;
    return false;
}

Cell* read_datum_after_fetch(Source& src) {
    if (!fetch_continuation(src)) return END;
    return read_item(src);
}

// (quote datum) around the datum at the source, which is past the apostrophe.
Cell* read_quoted(Source& src) {
    Cell* q = new_cell();
    Cell* datum;
    {
        Protect guard(q);
        datum = read_item(src);
    }
    copy_car(q, datum);
    set_cdr_nil(q);
    Protect guard(q);
    Cell* a;
    Cell* r;
    new_cell_pair(&a, &r);
    set_car_sym(a, &sym_quote);
    init_cdr(a, TAG_CELL, word_of(q));
    init_car(r, TAG_CELL, word_of(a));
    return r;
}

// At the end of the text inside a list: true when the list ends there,
// false when the next line of the source was fetched to go on with.
bool end_of_text(Source& src) {
    if (!src.is_string && *src.depth > 0) return !fetch_continuation(src);
    if (*src.depth < 0) *src.depth = 0;
    return true;
}

Cell* read_item(Source& src) {
    check_stack();
    for (;;) {
        char c = src.peek();
        if (c == '\0') {
            if (!src.is_string && *src.depth > 0) return read_datum_after_fetch(src);
            if (*src.depth < 0) *src.depth = 0;
            return END;
        }
        if (is_blank(c)) {
            src.advance();
            continue;
        }
        if (c == '(') {
            ++*src.depth;
            src.advance();
            Cell* list = new_cell();
            Cell* first;
            {
                Protect guard(list);
                first = read_item(src);
            }
            if (first == END) {
                if (src.peek() == ')') src.advance();
                --*src.depth;
                set_car(list, TAG_SYMBOL, NIL());
                return list;
            }
            copy_car(list, first);
            Cell* rest;
            {
                Protect guard(list);
                rest = read_rest(src);
            }
            set_cdr(list, rest->car_tag, rest->car);
            Protect guard(list);
            return carry_list(list);
        }
        if (c == ')') return END;
        if (c == '\'') {
            src.advance();
            return read_quoted(src);
        }
        return scan_token(src);
    }
}

// The rest of a list whose first element has been read: further elements in
// a loop, then nil, a dotted tail, or what the end of the text leaves.
Cell* read_rest(Source& src) {
    check_stack();
    ListBuilder rest;
    for (;;) {
        char c = src.peek();
        Cell* element;
        if (c == '\0') {
            if (end_of_text(src)) break;
            continue;
        }
        if (is_blank(c)) {
            src.advance();
            continue;
        }
        if (c == ')') {
            --*src.depth;
            src.advance();
            break;
        }
        if (c == '(') {
            element = read_item(src);
        } else if (c == '\'') {
            src.advance();
            element = read_quoted(src);
        } else if (at_point_token(src)) {
            src.advance();
            Cell* after = read_rest(src);
            if (after->car_tag == TAG_CELL) {
                copy_car(after, car_cell(after));
            } else {
                set_car(after, TAG_SYMBOL, NIL());
            }
            set_cdr(rest.tail(), after->car_tag, after->car);
            break;
        } else {
            element = scan_token(src);
        }
        rest.append(element);
    }
    return rest.finish();
}

}  // namespace

void read_console_line() {
    if (!console_quiet) console_printf("%d%s", read_depth, prompt_string);
    pump_one_message();
    run_input_dialog();
}

// The end of a file closes every list still open in its datum, so a file
// read leaves the depth where it found it; otherwise the console would go on
// prompting at a depth no line of it opened.
Cell* read_line_datum(int selector) {
    Source src{false, selector, nullptr, 0, &read_depth};
    if (selector == CONSOLE_SOURCE) return read_datum_after_fetch(src);
    int depth_before = read_depth;
    if (!fetch_line(src)) return END;
    file_table[selector].datum_line = file_table[selector].fetched_line;
    file_table[selector].ended_open = false;
    Cell* datum = read_item(src);
    read_depth = depth_before;
    return datum;
}

Cell* read_string_datum(const Cell* chain) {
    reserve_token(chain_length(chain));
    Source src{true, CONSOLE_SOURCE, chain, 0, &string_depth};
    return read_item(src);
}

Cell* read_sole_datum(const Cell* chain, TextShape* shape) {
    reserve_token(chain_length(chain));
    string_depth = 0;
    Source src{true, CONSOLE_SOURCE, chain, 0, &string_depth};
    Cell* datum = read_item(src);
    for (char c = src.peek(); is_blank(c) || c == '\n' || c == '\r'; c = src.peek()) src.advance();
    *shape = string_depth > 0 ? TextShape::UNCLOSED : src.peek() ? TextShape::TRAILING : TextShape::ONE_DATUM;
    string_depth = 0;
    return datum;
}

Cell* bi_read(Cell*) { return read_line_datum(CONSOLE_SOURCE); }

Cell* bi_sread(Cell*) {
    read_console_line();
    check_console_line(false);
    if (console_is_closed && console_end_reads_nil) return &nil_cell;
    return make_string(line_buffer);
}

Cell* bi_s2l(Cell* args) {
    if (!is_string(args)) raise_error(ERROR_ARGUMENT_TYPE);
    Protect guard(args);
    return read_string_datum(car_cell(args));
}

}  // namespace velk
