// The three console operations the interpreter uses, provided by the front
// end, and the shared line buffer they fill.
#pragma once

namespace velk {

constexpr int LINE_BUFFER_SIZE = 260;
constexpr int INPUT_LINE_MAX = 253;

extern char line_buffer[LINE_BUFFER_SIZE];

struct ConsoleOps {
    void (*write)(const char* text);
    void (*pump)();
    // Leaves the next line in line_buffer; "(bye)" with fatal_flag set when
    // the console is closed.
    void (*input)();
};

void set_console(const ConsoleOps& ops);
void console_write(const char* text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void pump_one_message();
void run_input_dialog();

// Stores a line of input (cut to INPUT_LINE_MAX bytes at a character
// boundary) in line_buffer.
void store_input_line(const char* text, unsigned long length);
// The console was closed: the line reads "(bye)" and the program stops.
void console_closed();
// Set when the console has been closed: the line buffer holds the "(bye)"
// that stands for it. A line stored afterwards clears it.
extern bool console_is_closed;

}  // namespace velk
