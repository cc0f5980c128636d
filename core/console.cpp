#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console_encoding.h"
#include "core/storage.h"

namespace velk {

char line_buffer[LINE_BUFFER_SIZE];
bool console_is_closed = false;
bool console_end_reads_nil = false;
LineKind console_line_kind = LineKind::ENTERED;

namespace {
void null_write(const char*) {}
void null_pump() {}
// Until set_console is called, a read finds the console closed.
void null_input() { console_closed(); }
ConsoleOps console_ops = {null_write, null_pump, null_input};
}  // namespace

bool console_quiet = false;
void (*report_write)(const char*) = nullptr;

// The old writer is saved even when report_write is null, so the destructor can restore it
// unconditionally.
ReportScope::ReportScope() : saved(console_ops.write) {
    if (report_write) console_ops.write = report_write;
}
ReportScope::~ReportScope() { console_ops.write = saved; }

void set_console(const ConsoleOps& ops) { console_ops = ops; }
const ConsoleOps& current_console() { return console_ops; }
void console_write(const char* text) { console_ops.write(text); }
void pump_one_message() { console_ops.pump(); }
void run_input_dialog() { console_ops.input(); }

void console_printf(const char* format, ...) {
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    // Output past 1023 bytes is dropped.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    console_write(buffer);
}

namespace {

// The longest start of the text within the limit that ends at a character:
// a UTF-8 sequence, or a CP932 double-byte character, is never split. Text
// that is not UTF-8 is cut at the limit.
unsigned long cut_at_character(const char* text, unsigned long length) {
    if (length <= INPUT_LINE_MAX) return length;
    if (console_encoding == ConsoleEncoding::CP932) {
        unsigned long end = 0;
        while (end < INPUT_LINE_MAX) {
            unsigned long size = sjis_length(static_cast<unsigned char>(text[end]));
            // A double-byte character at offset 252 would end at 254, past 253, so the cut is 252.
            if (end + size > INPUT_LINE_MAX) break;
            end += size;
        }
        return end;
    }
    unsigned long cut = INPUT_LINE_MAX;
    // Steps back over at most three continuation bytes to the lead byte: with a three-byte
    // character starting at 252, text[253] is a continuation byte and the cut becomes 252.
    for (int back = 0; back < 3 && cut > 0; back++) {
        auto next = static_cast<unsigned char>(text[cut]);
        if ((next & 0xC0) != 0x80) break;
        cut--;
        if (static_cast<unsigned char>(text[cut]) >= 0xC0) return cut;
    }
    return INPUT_LINE_MAX;
}

}  // namespace

void store_input_line(const char* text, unsigned long length) {
    std::string converted;
    if (console_encoding == ConsoleEncoding::CP932) {
        // Converting before the cut makes the limit count CP932 bytes; converted must outlive the
        // copy because text now points into it.
        converted = utf8_to_cp932(std::string_view(text, length));
        text = converted.data();
        length = converted.size();
    }
    length = cut_at_character(text, length);
    std::memcpy(line_buffer, text, length);
    line_buffer[length] = '\0';
    console_is_closed = false;
    console_line_kind = LineKind::ENTERED;
}

bool cut_line_warning(unsigned long length, char* out, int size) {
    if (length <= INPUT_LINE_MAX) return false;
    std::snprintf(out, size, "velk: a line of %lu bytes was cut to its first %d\n", length, INPUT_LINE_MAX);
    return true;
}

void console_closed() {
    std::strcpy(line_buffer, console_end_reads_nil ? "" : "(bye)");
    if (!console_end_reads_nil) fatal_flag = true;
    console_is_closed = true;
    console_line_kind = LineKind::CLOSED;
}

void console_abandoned() {
    store_input_line("", 0);
    // Set after the store, which resets the kind to ENTERED.
    console_line_kind = LineKind::ABANDONED;
}

void console_end_typed() {
    console_closed();
    console_line_kind = LineKind::END_TYPED;
}

}  // namespace velk
