/*
 * Routes text output, message pumping and line input through one replaceable table of function
 * pointers, and keeps the shared line buffer with the state that tells how its line came. Until
 * set_console installs a table, output is dropped and a request for input closes the console.
 * Input lands in the buffer through store_input_line or console_closed, which set the text, the
 * closed flag and the line kind together.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/storage.h"

namespace velk {

char line_buffer[LINE_BUFFER_SIZE];
bool console_is_closed = false;
LineKind console_line_kind = LineKind::ENTERED;

namespace {
void null_write(const char*) {}
void null_pump() {}
void null_input() { console_closed(); }
ConsoleOps console_ops = {null_write, null_pump, null_input};
}  // namespace

bool console_quiet = false;
void (*report_write)(const char*) = nullptr;

ReportScope::ReportScope() : saved(console_ops.write) {
    // With no report_write the current writer stays, and the destructor then puts back the same
    // pointer.
    if (report_write) console_ops.write = report_write;
}
ReportScope::~ReportScope() { console_ops.write = saved; }

void set_console(const ConsoleOps& ops) { console_ops = ops; }
void console_write(const char* text) { console_ops.write(text); }
void pump_one_message() { console_ops.pump(); }
void run_input_dialog() { console_ops.input(); }

void console_printf(const char* format, ...) {
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    // Text beyond 1023 bytes is cut, since vsnprintf keeps the last byte for the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    console_write(buffer);
}

void store_input_line(const char* text, unsigned long length) {
    if (length > INPUT_LINE_MAX) {
        length = INPUT_LINE_MAX;
        // Never split a UTF-8 sequence: when the cut falls inside one, back
        // up to its lead byte. Text that is not UTF-8 is cut at the limit.
        unsigned long cut = length;
        // With a three-byte character at bytes 252 to 254, text[253] is a continuation byte, so
        // cut steps back to the lead byte at 252 and 252 bytes are kept.
        for (int back = 0; back < 3 && cut > 0; back++) {
            unsigned char next = static_cast<unsigned char>(text[cut]);
            if ((next & 0xC0) != 0x80) break;
            cut--;
            if (static_cast<unsigned char>(text[cut]) >= 0xC0) {
                length = cut;
                break;
            }
        }
    }
    std::memcpy(line_buffer, text, length);
    line_buffer[length] = '\0';
    console_is_closed = false;
    console_line_kind = LineKind::ENTERED;
}

void console_closed() {
    std::strcpy(line_buffer, "(bye)");
    fatal_flag = true;
    console_is_closed = true;
    console_line_kind = LineKind::CLOSED;
}

void console_abandoned() {
    store_input_line("", 0);
    console_line_kind = LineKind::ABANDONED;
}

void console_end_typed() {
    console_closed();
    // Must follow console_closed, which sets the kind to CLOSED.
    console_line_kind = LineKind::END_TYPED;
}

}  // namespace velk
