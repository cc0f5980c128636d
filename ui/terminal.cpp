#include "ui/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/console.h"

namespace velk {

namespace {

bool interactive = false;

void terminal_write(const char* text) { std::fputs(text, stdout); }

void terminal_pump() { std::fflush(stdout); }

// Reads one line; bytes past what the line buffer takes are dropped.
void terminal_input() {
    std::fflush(stdout);
    std::string line;
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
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
