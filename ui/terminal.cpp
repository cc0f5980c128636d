#include "ui/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "builtins/gui_loader.h"
#include "core/console.h"

namespace velk {

namespace {

bool interactive = false;

void terminal_write(const char* text) { std::fputs(text, stdout); }

void terminal_pump() { std::fflush(stdout); }

// Standard input is read through this buffer, never stdio's, so that once
// the graphic windows exist the wait for a line can run inside their event
// loop and still know when bytes are pending.
char input_bytes[4096];
ssize_t input_length = 0, input_pos = 0;

int next_input_byte() {
    if (input_pos == input_length) {
        if (const GuiModule* gui = loaded_gui_module()) gui->wait_for_input();
        ssize_t n;
        do n = read(STDIN_FILENO, input_bytes, sizeof input_bytes);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return EOF;
        input_length = n;
        input_pos = 0;
    }
    return static_cast<unsigned char>(input_bytes[input_pos++]);
}

// Reads one line; bytes past what the line buffer takes are dropped.
void terminal_input() {
    std::fflush(stdout);
    std::string line;
    int c;
    bool any = false;
    while ((c = next_input_byte()) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < 4 * LINE_BUFFER_SIZE) line += static_cast<char>(c);
    }
    if (!any) {
        if (interactive) std::fputs("\n", stdout);
        console_closed();
        return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    store_input_line(line.data(), line.size());
    if (!interactive) {
        console_write(line_buffer);
        console_write("\n");
    }
}

}  // namespace

bool terminal_is_interactive() { return interactive; }

void use_terminal_console() {
    interactive = isatty(STDIN_FILENO);
    set_console({terminal_write, terminal_pump, terminal_input});
}

}  // namespace velk
