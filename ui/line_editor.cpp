/*
 * Reads console lines through readline's callback interface, with completion and a history file.
 * line_editor_start sets up readline and loads the history, line_editor_read is called for each
 * line, and line_editor_stop trims the file. During a read, the loop waits for input, checks the
 * signal flags and passes characters to readline until on_line reports a line or the end of input.
 * If the history file fails, one warning is printed and editing goes on without it.
 */
#include "ui/line_editor.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/interrupt.h"
#include "core/termination.h"
#include "core/strings.h"
#include "core/value.h"

namespace velk {

namespace {

constexpr int HISTORY_LINES = 1000;

void (*wait_hook)() = nullptr;
std::string history_file;
// Set once the file has been loaded or found missing, and cleared by the first failure; while
// false, the file is neither extended nor trimmed.
bool history_usable = false;
bool history_warned = false;

// The line the callback handed over, and whether one (or the end) came.
bool line_done = false;
bool line_eof = false;
std::string line_read;

void warn_history(const char* what) {
    if (history_warned) return;
    history_warned = true;
    std::fprintf(stderr, "velk: history file %s: %s; history is not kept\n", history_file.c_str(), what);
    history_usable = false;
}

bool make_directories(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

void on_line(char* text) {
    line_done = true;
    // readline passes null at the end of input. The handler is still installed then, and
    // line_editor_read removes it.
    if (!text) {
        line_eof = true;
        return;
    }
    line_read = text;
    // In the callback interface the line belongs to the handler, so it is freed once copied.
    std::free(text);
    // Rejected while an edit is under way, so the prompt is not drawn twice.
    rl_callback_handler_remove();
}

// Candidates: symbol names on the oblist that start with `text`, or file
// names when the cursor is inside a string literal.
std::vector<std::string> symbol_candidates;

char* next_symbol(const char* text, int state) {
    static std::size_t index;
    // readline calls this with state 0 for a new word and then repeatedly until it gets null, so
    // the oblist is walked once per completion and index carries the position between calls.
    if (state == 0) {
        symbol_candidates.clear();
        std::size_t n = std::strlen(text);
        for (Cell* c = &oblist_head;; c = cdr_cell(c)) {
            std::string name = chain_string(car_sym(c)->name);
            if (name.compare(0, n, text) == 0) symbol_candidates.push_back(name);
            if (c->cdr_tag != TAG_CELL) break;
        }
        index = 0;
    }
    if (index >= symbol_candidates.size()) return nullptr;
    // readline frees each match, so it needs a malloc'd copy.
    return strdup(symbol_candidates[index++].c_str());
}

// Counts quotes before the word being completed. In (load "ab the word starts at 7, the quote at 6
// has opened a string, and file names are offered.
bool inside_string(int start) {
    bool open = false;
    for (int i = 0; i < start; i++) {
        if (rl_line_buffer[i] == '"' && !(i > 0 && rl_line_buffer[i - 1] == '\\')) open = !open;
    }
    return open;
}

char** complete(const char* text, int start, int) {
    if (inside_string(start)) {
        rl_filename_completion_desired = 1;
        return rl_completion_matches(text, rl_filename_completion_function);
    }
    // Without this, readline would fall back to file names when no symbol matches.
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, next_symbol);
}

void wait_readable() {
    if (wait_hook) {
        wait_hook();
        return;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // Waits without a time limit; a signal handler that runs interrupts poll, and the caller then
    // looks at its flags.
    poll(&p, 1, -1);
}


}  // namespace

std::string history_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.local/state";
    } else {
        return "";
    }
    return base + "/velk/history";
}

void line_editor_start(void (*wait_for_input)()) {
    wait_hook = wait_for_input;
    rl_readline_name = "velk";
    // readline installs no handlers for signals such as Ctrl-C; the read loop acts on the
    // program's own flags instead.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 1;
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = const_cast<char*>(" \t()'\"");
    rl_completer_quote_characters = const_cast<char*>("");
    using_history();
    stifle_history(HISTORY_LINES);
    history_file = history_path();
    if (history_file.empty()) return;
    std::string dir = history_file.substr(0, history_file.rfind('/'));
    if (!make_directories(dir)) {
        warn_history(std::strerror(errno));
        return;
    }
    int err = read_history(history_file.c_str());
    // A missing file is normal on a first run and is created when the first line is saved.
    if (err != 0 && err != ENOENT) {
        warn_history(std::strerror(err));
        return;
    }
    history_usable = true;
}

bool line_editor_read(const std::string& prompt, std::string& line) {
    line_done = false;
    line_eof = false;
    // The prompt is on the screen already; the editor redraws it when the
    // line changes.
    rl_already_prompted = 1;
    rl_callback_handler_install(prompt.c_str(), on_line);
    while (!line_done) {
        wait_readable();
        if (termination_signal) {
            // Removing the handler also gives the terminal its normal settings back.
            rl_callback_handler_remove();
            return false;
        }
        if (interrupt_requested) {
            // Ctrl-C at the prompt: drop the line and start a fresh one.
            interrupt_requested = 0;
            // The wakeups are drained along with the flag, so an interrupt already handled does
            // not end the next wait.
            drain_interrupt_wakeups();
            rl_free_line_state();
            rl_callback_sigcleanup();
            rl_replace_line("", 0);
            std::fputs("\n", stdout);
            rl_on_new_line();
            rl_redisplay();
            continue;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The wait can end without input, and reading a character would then block, so a poll with
        // zero timeout asks first.
        if (poll(&p, 1, 0) > 0) rl_callback_read_char();
    }
    if (line_eof) {
        rl_callback_handler_remove();
        return false;
    }
    line = line_read;
    if (!line.empty()) {
        add_history(line.c_str());
        if (history_usable) {
            int err = append_history(1, history_file.c_str());
            // append_history does not create a file, so the first save writes the whole list.
            // Later saves add one line and leave entries from other sessions in place.
            if (err == ENOENT) err = write_history(history_file.c_str());
            if (err != 0) warn_history(std::strerror(err));
        }
    }
    return true;
}

void line_editor_stop() {
    // stifle_history limits the list in memory, while the file grows with each append, so it is
    // cut back here.
    if (history_usable) history_truncate_file(history_file.c_str(), HISTORY_LINES);
}

}  // namespace velk
