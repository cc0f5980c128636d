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
// The operations set last, for a host that puts them back after a while.
const ConsoleOps& current_console();
void console_write(const char* text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void pump_one_message();
void run_input_dialog();

// Script mode: no prompts before console reads and no echo of the lines.
extern bool console_quiet;

// Where error reports go when not to the console (a script's go to
// standard error); null for the console. A ReportScope routes the console's
// output there while one report is written.
extern void (*report_write)(const char* text);
struct ReportScope {
    void (*saved)(const char*);
    ReportScope();
    ~ReportScope();
};

// Stores a line of input (cut to INPUT_LINE_MAX bytes at a character
// boundary) in line_buffer.
void store_input_line(const char* text, unsigned long length);
// The one-line warning (with its line feed) for an entered line of
// `length` bytes that store_input_line cuts; false when the line fits.
bool cut_line_warning(unsigned long length, char* out, int size);
// The console was closed: the line reads "(bye)" and the program stops.
void console_closed();
// How the line in line_buffer came. A person at a terminal may drop the
// line being typed (Ctrl-C) or type the end of input (Ctrl-D), which the
// reader takes as dropping an open datum rather than closing the console.
enum class LineKind { ENTERED, ABANDONED, END_TYPED, CLOSED };
extern LineKind console_line_kind;
// Ctrl-C while a line was typed: the line is empty.
void console_abandoned();
// Ctrl-D at a terminal: the console counts as closed unless the reader
// reopens it.
void console_end_typed();
// Set when the console has been closed: the line buffer holds the "(bye)"
// that stands for it. A line stored afterwards clears it.
extern bool console_is_closed;
// Script mode: the end of standard input is no "(bye)" but an empty line
// that read and sread answer nil for, and the program goes on.
extern bool console_end_reads_nil;

}  // namespace velk
