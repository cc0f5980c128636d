#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/storage.h"

namespace velk {

char line_buffer[LINE_BUFFER_SIZE];
bool console_is_closed = false;

namespace {
void null_write(const char*) {}
void null_pump() {}
void null_input() { console_closed(); }
ConsoleOps console_ops = {null_write, null_pump, null_input};
}  // namespace

void set_console(const ConsoleOps& ops) { console_ops = ops; }
void console_write(const char* text) { console_ops.write(text); }
void pump_one_message() { console_ops.pump(); }
void run_input_dialog() { console_ops.input(); }

void console_printf(const char* format, ...) {
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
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
}

void console_closed() {
    std::strcpy(line_buffer, "(bye)");
    fatal_flag = true;
    console_is_closed = true;
}

}  // namespace velk
