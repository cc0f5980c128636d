#include "ui/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/console_encoding.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/streams.h"
#include "core/termination.h"
#include "session/gui_loader.h"
#include "ui/terminal/line_editor.h"
#include "ui/terminal/piped_output.h"

namespace velk {

namespace {

// Lines come from a person at the terminal (no echo), and the line editor
// is used when the output goes to the terminal too.
bool interactive = false;
bool editing = false;
// What was written since the last line feed: at a read, the prompt.
std::string partial_line;

// Output nobody reads any more ends the program in order. Output that
// cannot be written (a full disk, a failing device) is lost: the first such
// failure is said once on standard error, at the next write or at the end,
// and the program ends with status 1. The output helper may meet the
// failure first; it only records it.
std::atomic<int> output_error{0};
bool output_error_said = false;

void note_output_failure() {
    int error = errno;
    if (!std::ferror(stdout)) return;
    if (error == EPIPE) {
        request_termination(SIGPIPE);
        return;
    }
    int none = 0;
    output_error.compare_exchange_strong(none, error ? error : EIO);
}

void say_output_failure() {
    if (output_error_said) return;
    output_error_said = true;
    report_cannot_write("standard output", output_error.load());
}

void put_output(const char* text, std::size_t length) {
    if (std::fwrite(text, 1, length, stdout) != length) note_output_failure();
}

// What a person reads. With the console speaking CP932 every piece is
// shown as UTF-8; otherwise, at a terminal, a line that is not UTF-8 but is
// CP932 is shown decoded, held from its first byte above 0x7F until it ends
// or the output is flushed. Pipes and files get the bytes as printed.
bool decode_cp932_lines = false;
std::string held_line;
Cp932Display cp932_display;

void release_held_line() {
    if (held_line.empty()) return;
    bool cp932 = !valid_utf8(held_line.data(), held_line.size()) && valid_cp932(held_line.data(), held_line.size());
    std::string shown = cp932 ? cp932_to_utf8(held_line) : held_line;
    held_line.clear();
    put_output(shown.data(), shown.size());
}

void show_output(const char* text) {
    if (console_encoding == ConsoleEncoding::CP932) {
        std::string shown = cp932_display.feed(text);
        put_output(shown.data(), shown.size());
        return;
    }
    if (!decode_cp932_lines) {
        put_output(text, std::strlen(text));
        return;
    }
    while (*text) {
        if (held_line.empty()) {
            const char* ascii_end = text;
            while (*ascii_end && static_cast<unsigned char>(*ascii_end) < 0x80) ascii_end++;
            put_output(text, ascii_end - text);
            text = ascii_end;
            if (!*text) return;
        }
        const char* feed = std::strchr(text, '\n');
        if (!feed) {
            held_line += text;
            return;
        }
        held_line.append(text, feed + 1);
        release_held_line();
        text = feed + 1;
    }
}

void flush_output() {
    release_held_line();
    if (std::fflush(stdout) == EOF) note_output_failure();
}

void terminal_write(const char* text) {
    show_output(text);
    piped_output_written(text);
    if (output_error.load(std::memory_order_relaxed)) [[unlikely]]
        say_output_failure();
    if (!editing) return;
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            partial_line.clear();
        } else {
            partial_line += *p;
        }
    }
}

void terminal_pump() { flush_output(); }

// Standard input is read through this buffer, never stdio's, so that once
// the graphic windows exist the wait for a line can run inside their event
// loop and still know when bytes are pending.
char input_bytes[4096];
ssize_t input_length = 0, input_pos = 0;

// Input that cannot be read (a failing device) ends the console as its
// end would, but said on standard error, and the status is 1.
bool input_failed = false;

void note_input_failure(int error) {
    if (input_failed) return;
    input_failed = true;
    flush_output();
    std::fprintf(stderr, "velk: cannot read from standard input: %s\n", std::strerror(error));
}

int next_input_byte() {
    if (input_pos == input_length) {
        if (const GuiModule* gui = loaded_gui_module()) gui->wait_for_input();
        ssize_t n;
        // A signal that ends the program ends the input as if it were closed.
        do n = termination_signal ? 0 : read(STDIN_FILENO, input_bytes, sizeof input_bytes);
        while (n < 0 && errno == EINTR);
        if (n < 0) note_input_failure(errno);
        if (n <= 0) return EOF;
        input_length = n;
        input_pos = 0;
    }
    return static_cast<unsigned char>(input_bytes[input_pos++]);
}

// `length` counts the bytes typed, `kept` is what of them was kept; the
// limit applies to the line as the program gets it.
void warn_long_line(const std::string& kept, std::size_t length) {
    if (length <= static_cast<std::size_t>(INPUT_LINE_MAX)) return;
    if (console_encoding == ConsoleEncoding::CP932) length = length - kept.size() + utf8_to_cp932(kept).size();
    char warning[96];
    if (!cut_line_warning(length, warning, sizeof warning)) return;
    flush_output();
    std::fputs(warning, stderr);
}

// One line, bytes past what the line buffer takes dropped; lines that do
// not come from a person are echoed, as the input line echoes them. An
// interrupt while nothing runs has nothing to stop.
void plain_input() {
    flush_output();
    std::string line;
    std::size_t length = 0;
    int c;
    bool any = false;
    while ((c = next_input_byte()) != EOF) {
        any = true;
        if (c == '\n') break;
        length++;
        if (line.size() < 4 * LINE_BUFFER_SIZE) line += static_cast<char>(c);
    }
    interrupt_requested = 0;
    drain_interrupt_wakeups();
    if (!any) {
        if (interactive) std::fputs("\n", stdout);
        console_closed();
        return;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        length--;
    }
    warn_long_line(line, length);
    store_input_line(line.data(), line.size());
    if (interactive || console_quiet) return;
    console_write(line_buffer);
    console_write("\n");
}

// The waits of the line editor run the graphic windows' event loop once the
// Qt module is loaded.
void wait_for_terminal() {
    if (const GuiModule* gui = loaded_gui_module()) {
        gui->wait_for_input();
        return;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt_wakeup_fd(), POLLIN, 0}};
    poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    drain_interrupt_wakeups();
}

// A person at the terminal: the line editor shows the prompt (already on
// the screen) and keeps the history; the terminal echoes the line itself.
void edited_input() {
    std::string prompt = partial_line;
    partial_line.clear();
    flush_output();
    std::string line;
    switch (line_editor_read(prompt, line)) {
    case EditResult::LINE:
        warn_long_line(line, line.size());
        store_input_line(line.data(), line.size());
        return;
    case EditResult::CLOSED: console_closed(); return;
    case EditResult::INTERRUPTED: console_abandoned(); return;
    case EditResult::END:
        std::fputs("\n", stdout);
        console_end_typed();
        return;
    }
}

// A terminal that cannot move its cursor (TERM unset or "dumb", as an
// editor's shell buffer sets it) gets plain lines: the editor's redrawing
// would show every prompt and every typed line twice there.
bool terminal_can_edit() {
    const char* term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

}  // namespace

bool terminal_is_interactive() { return interactive; }

void use_terminal_console() {
    // The line editor needs a stream with its descriptor; a terminal seldom
    // keeps a write waiting.
    if (!isatty(STDOUT_FILENO)) use_resilient_stdout();
    interactive = isatty(STDIN_FILENO);
    editing = interactive && isatty(STDOUT_FILENO) && terminal_can_edit() && line_editor_start(wait_for_terminal);
    // Whoever reads a pipe or a file sees each line soon after it ends.
    if (!isatty(STDOUT_FILENO)) start_piped_output(note_output_failure);
    decode_cp932_lines = isatty(STDOUT_FILENO);
    if (editing) {
        before_interrupt_report = [] { terminal_write("\n"); };
        set_console({terminal_write, terminal_pump, edited_input});
    } else {
        set_console({terminal_write, terminal_pump, plain_input});
    }
}

void stop_terminal_console() {
    if (editing) line_editor_stop();
    std::string rest = cp932_display.flush();
    put_output(rest.data(), rest.size());
    stop_piped_output();
    // Before the files' last reports on standard error.
    flush_output();
}

int output_exit_status(int normal) {
    flush_output();
    if (!write_stdout_rest()) {
        int none = 0;
        if (errno == EPIPE) {
            request_termination(SIGPIPE);
        } else {
            output_error.compare_exchange_strong(none, errno);
        }
    }
    if (input_failed && !normal) normal = 1;
    if (!output_error.load()) return normal;
    say_output_failure();
    return normal ? normal : 1;
}

}  // namespace velk
