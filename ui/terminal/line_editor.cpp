#include "ui/terminal/line_editor.h"

#include <dirent.h>
#include <histedit.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/strings.h"
#include "core/termination.h"
#include "core/value.h"
#include "ui/history_file.h"
#include "ui/reference_file.h"
#include "ui/terminal/editline_library.h"
#include "ui/text/completion.h"

namespace velk {

namespace {

const EditlineLibrary* edit = nullptr;
EditLine* editor = nullptr;
HistoryW* history_list = nullptr;
void (*wait_hook)() = nullptr;
std::string history_file;
bool history_usable = false;
bool history_warned = false;
std::string current_prompt;
bool interrupted = false;
volatile std::sig_atomic_t resized = 0;

void warn_history(const char* what) {
    if (history_warned) return;
    history_warned = true;
    std::fprintf(stderr, "velk: history file %s: %s; history is not kept\n", history_file.c_str(), what);
    history_usable = false;
}

// Standard input is read through this buffer: what is typed or pasted
// ahead of the current line waits here for the next reads.
unsigned char pending[4096];
ssize_t pending_length = 0, pending_pos = 0;
// Bytes read that do not yet make a character.
std::string undecoded;

// Keys the program feeds the editor ahead of what is typed: the end of a
// pasted line, the rest of a paste carried over to the next read, a redraw.
std::wstring injected;
// A paste that held a line break goes on at the next read.
bool in_paste = false;
volatile std::sig_atomic_t suspended = 0;
struct sigaction shell_stop {};

// The terminal marks what is pasted when asked to (bracketed paste); one
// that does not know the mode ignores the request.
constexpr const char* PASTE_MODE_ON = "\x1b[?2004h";
constexpr const char* PASTE_MODE_OFF = "\x1b[?2004l";
constexpr const char* PASTE_START = "\\e[200~";
constexpr const wchar_t* PASTE_START_KEYS = L"\x1b[200~";
constexpr const char* PASTE_END_REST = "[201~";
// A key sequence no terminal sends, bound to redrawing the line.
constexpr const char* REDRAW = "\\e[9~";
constexpr const wchar_t* REDRAW_KEYS = L"\x1b[9~";
constexpr int NEXT_BYTE_INJECTED = -2;

struct TerminalSize {
    int columns, rows;
};
TerminalSize terminal_size() {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) return {w.ws_col, w.ws_row};
    return {80, 24};
}

// Columns the terminal gives the text in its locale; a byte that does not
// decode counts one.
int display_columns(const std::string& text) {
    int columns = 0;
    std::mbstate_t state{};
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        wchar_t w;
        std::size_t r = std::mbrtowc(&w, p, left, &state);
        if (r == 0) r = 1;
        if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2)) {
            state = {};
            columns++;
            p++;
            left--;
            continue;
        }
        int wide = wcwidth(w);
        columns += wide > 0 ? wide : 0;
        p += r;
        left -= r;
    }
    return columns;
}

// The width the line was last laid out for.
int laid_out_width = 80;

// After a resize the editor's redraw goes up as many rows as the cursor was
// below the prompt at the old width; terminals that rewrap lines now show
// it on the row it has at the new width. The cursor moves by the
// difference first, so that the redraw replaces the line instead of
// repeating it.
void follow_rewrapped_line() {
    const LineInfo* li = edit->el_line(editor);
    int before = display_columns(current_prompt) + display_columns(std::string(li->buffer, li->cursor));
    int width = terminal_size().columns;
    int moved = before / width - before / laid_out_width;
    laid_out_width = width;
    if (moved > 0) std::printf("\x1b[%dA", moved);
    if (moved < 0) std::printf("\x1b[%dB", -moved);
    std::fflush(stdout);
}

// Ctrl-Z: the terminal goes back to the shell's modes and the program
// stops; after fg the editor takes the terminal again and redraws.
void stop_in_background() {
    std::fputs(PASTE_MODE_OFF, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    edit->el_set(editor, EL_PREP_TERM, 0);
    struct sigaction ours {};
    sigaction(SIGTSTP, &shell_stop, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    edit->el_set(editor, EL_PREP_TERM, 1);
    edit->el_resize(editor);
    laid_out_width = terminal_size().columns;
    std::fputs(PASTE_MODE_ON, stdout);
    std::fflush(stdout);
}

// 0 at the end of input, -1 when an interrupt came first,
// NEXT_BYTE_INJECTED when a signal made the line be redrawn.
int next_byte() {
    while (pending_pos == pending_length) {
        if (interrupt_requested) return -1;
        if (suspended) {
            suspended = 0;
            resized = 0;
            stop_in_background();
            injected += REDRAW_KEYS;
            return NEXT_BYTE_INJECTED;
        }
        if (resized) {
            resized = 0;
            edit->el_resize(editor);
            follow_rewrapped_line();
            injected += REDRAW_KEYS;
            return NEXT_BYTE_INJECTED;
        }
        wait_hook();
        if (interrupt_requested) return -1;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) continue;
        ssize_t n = read(STDIN_FILENO, pending, sizeof pending);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        pending_length = n;
        pending_pos = 0;
    }
    return pending[pending_pos++];
}

// A byte that does not decode in the terminal's locale stands in the
// editor's line as one of these code points, which are not characters, so
// the editor shows it escaped (\U+DCxx) and the line gets the byte back.
constexpr wchar_t RAW_BYTE_BASE = 0xDC00;

// The first character of `bytes`, taken from them; false while they only
// start one. A byte that starts no character goes alone, and the bytes
// after it are decoded afresh; so does the first of an unfinished one at
// the end of input.
bool take_character(std::string& bytes, bool at_end, wchar_t& out) {
    if (bytes.empty()) return false;
    std::mbstate_t state{};
    wchar_t w;
    std::size_t r = std::mbrtowc(&w, bytes.data(), bytes.size(), &state);
    bool unfinished = r == static_cast<std::size_t>(-2);
    if (unfinished && !at_end) return false;
    bool raw = unfinished || r == static_cast<std::size_t>(-1);
    out = raw ? RAW_BYTE_BASE + static_cast<unsigned char>(bytes[0]) : w;
    bytes.erase(0, raw || r == 0 ? 1 : r);
    return true;
}

// The editor's character source: injected keys first, then bytes decoded
// in the terminal's locale. An interrupt arrives as Ctrl-C, which is bound
// to abandoning the line.
int read_character(EditLine*, wchar_t* out) {
    for (;;) {
        if (!injected.empty()) {
            *out = injected.front();
            injected.erase(0, 1);
            return 1;
        }
        if (take_character(undecoded, false, *out)) return 1;
        int b = next_byte();
        if (b == NEXT_BYTE_INJECTED) continue;
        if (b == -1) {
            undecoded.clear();
            *out = L'\x03';
            return 1;
        }
        if (b == 0) {
            // End of input: nothing more will come.
            pending_length = pending_pos = 0;
            return take_character(undecoded, true, *out) ? 1 : 0;
        }
        undecoded += static_cast<char>(b);
    }
}

// The bytes of the editor's line: characters in the locale's encoding, and
// each byte that came undecoded as itself.
std::string line_bytes(const wchar_t* text, int count) {
    std::string bytes;
    std::mbstate_t state{};
    for (int i = 0; i < count; i++) {
        wchar_t w = text[i];
        if (w >= RAW_BYTE_BASE + 0x80 && w <= RAW_BYTE_BASE + 0xFF) {
            bytes += static_cast<char>(w - RAW_BYTE_BASE);
            continue;
        }
        char encoded[MB_LEN_MAX];
        std::size_t n = std::wcrtomb(encoded, w, &state);
        if (n == static_cast<std::size_t>(-1)) {
            state = {};
            continue;
        }
        bytes.append(encoded, n);
    }
    return bytes;
}

// What a paste holds after an escape: the rest of its end mark (true), or
// the bytes that turned out to be pasted text, in `literal`.
bool paste_ends(std::string& literal) {
    literal = "\x1b";
    for (const char* m = PASTE_END_REST; *m; m++) {
        int b;
        do b = next_byte();
        while (b == NEXT_BYTE_INJECTED);
        if (b <= 0) return true;
        if (b != static_cast<unsigned char>(*m)) {
            literal += static_cast<char>(b);
            return false;
        }
        literal += static_cast<char>(b);
    }
    return true;
}

// Bound to the start mark of a bracketed paste: the text up to the end
// mark is inserted as it stands (tabs and control characters too; nothing
// is completed, no key binding applies), and each line break enters the
// line, the rest of the paste waiting for the next read.
unsigned char take_paste(EditLine*, int) {
    std::string bytes;
    std::wstring text;
    auto add = [&](int b) {
        bytes += static_cast<char>(b);
        wchar_t w;
        while (take_character(bytes, false, w)) text += w;
    };
    auto insert = [&] {
        wchar_t w;
        while (take_character(bytes, true, w)) text += w;
        if (!text.empty()) edit->el_winsertstr(editor, text.c_str());
        text.clear();
    };
    in_paste = false;
    for (;;) {
        int b = next_byte();
        if (b == NEXT_BYTE_INJECTED) continue;
        if (b <= 0) break;
        if (b == 0x1b) {
            std::string literal;
            if (paste_ends(literal)) break;
            for (char c : literal) add(static_cast<unsigned char>(c));
            continue;
        }
        if (b == '\r' || b == '\n') {
            if (b == '\r' && pending_pos < pending_length && pending[pending_pos] == '\n') pending_pos++;
            in_paste = true;
            injected.insert(0, L"\r");
            break;
        }
        add(b);
        if (text.size() >= 1024) insert();
    }
    insert();
    return CC_REFRESH;
}

unsigned char redraw_line(EditLine*, int) { return CC_REDISPLAY; }

unsigned char abandon_line(EditLine*, int) {
    interrupted = true;
    return CC_EOF;
}

const char* prompt_text(EditLine*) { return current_prompt.c_str(); }

std::string text_before_cursor() {
    const LineInfo* li = edit->el_line(editor);
    return std::string(li->buffer, li->cursor);
}

// The word the cursor is in or after, and where it starts in `before`.
std::size_t word_start(const std::string& before) {
    std::size_t start = before.find_last_of(COMPLETION_WORD_BREAKS);
    return start == std::string::npos ? 0 : start + 1;
}

// File names completing `word` (a path); directories end with a slash.
std::vector<std::string> files_starting(const std::string& word) {
    std::size_t slash = word.rfind('/');
    std::string dir = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? word : word.substr(slash + 1);
    std::vector<std::string> found;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name[0] == '.' && (base.empty() || base[0] != '.')) continue;
        if (name.compare(0, base.size(), base) != 0) continue;
        struct stat st;
        std::string path = dir + name;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += '/';
        found.push_back(dir + name);
    }
    closedir(d);
    return found;
}

std::string common_prefix(const std::vector<std::string>& words) {
    std::string prefix = words[0];
    for (const std::string& w : words) {
        std::size_t n = 0;
        while (n < prefix.size() && n < w.size() && prefix[n] == w[n]) n++;
        prefix.resize(n);
    }
    return prefix;
}

// The candidates in columns down, then across, as many as the terminal's
// width holds; more than a screenful only after the user says so.
unsigned char list_candidates(const std::vector<std::string>& found) {
    TerminalSize size = terminal_size();
    int widest = 0;
    for (const std::string& f : found) widest = std::max(widest, display_columns(f));
    int column_width = widest + 2;
    std::size_t columns = static_cast<std::size_t>(std::max(1, size.columns / column_width));
    std::size_t rows = (found.size() + columns - 1) / columns;
    std::fputs("\n", stdout);
    if (rows > static_cast<std::size_t>(std::max(1, size.rows - 2))) {
        std::printf("Display all %zu possibilities? (y or n) ", found.size());
        std::fflush(stdout);
        int answer;
        do answer = next_byte();
        while (answer == NEXT_BYTE_INJECTED);
        std::fputs("\n", stdout);
        if (answer != 'y' && answer != 'Y' && answer != ' ') return CC_REDISPLAY;
    }
    for (std::size_t r = 0; r < rows; r++) {
        std::string row;
        for (std::size_t c = 0; c < columns; c++) {
            std::size_t i = c * rows + r;
            if (i >= found.size()) break;
            row += found[i];
            if (i + rows < found.size())
                row.append(static_cast<std::size_t>(column_width - display_columns(found[i])), ' ');
        }
        std::printf("%s\n", row.c_str());
    }
    return CC_REDISPLAY;
}

// Tab: completes the word before the cursor as far as it is unambiguous
// (a complete symbol gets a blank after it); when nothing can be added,
// lists the candidates.
unsigned char complete(EditLine*, int) {
    std::string before = text_before_cursor();
    std::size_t start = word_start(before);
    std::string word = before.substr(start);
    bool file = inside_string(before.c_str(), static_cast<int>(before.size()));
    std::vector<std::string> found = file ? files_starting(word) : symbols_starting_with(word);
    if (found.empty()) return CC_REFRESH_BEEP;
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::string prefix = common_prefix(found);
    if (prefix.size() > word.size() || found.size() == 1) {
        std::string add = prefix.substr(word.size());
        if (found.size() == 1 && !file) add += ' ';
        if (add.empty()) return CC_REFRESH;
        edit->el_insertstr(editor, add.c_str());
        return CC_REFRESH;
    }
    return list_candidates(found);
}

// The help key: the reference entry of the symbol under the cursor. The
// name is looked up as text, so nothing is interned.
unsigned char show_help(EditLine*, int) {
    const LineInfo* li = edit->el_line(editor);
    std::string line(li->buffer, li->lastchar);
    auto in_word = [&line](std::size_t i) { return i < line.size() && !std::strchr(COMPLETION_WORD_BREAKS, line[i]); };
    std::size_t at = li->cursor - li->buffer;
    if (!in_word(at) && at > 0 && in_word(at - 1)) at--;
    std::size_t start = at, end = at;
    while (start > 0 && in_word(start - 1)) start--;
    while (in_word(end)) end++;
    std::string name = in_word(at) ? line.substr(start, end - start) : "";
    std::string entry = name.empty() ? "" : reference_entry(name);
    std::fputs("\n", stdout);
    if (entry.empty()) {
        std::printf("No reference entry for '%s'.\n", name.c_str());
    } else {
        std::fputs(entry.c_str(), stdout);
    }
    return CC_REDISPLAY;
}

void on_resize(int) {
    resized = 1;
    wake_waits();
}

void on_stop(int) {
    suspended = 1;
    wake_waits();
}

// The editor's characters for a line's bytes, as if it were typed.
std::wstring line_characters(std::string bytes) {
    std::wstring text;
    wchar_t w;
    while (take_character(bytes, true, w)) text += w;
    return text;
}

void enter_history(const std::string& line) {
    HistEventW ev;
    edit->history_w(history_list, &ev, H_ENTER, line_characters(line).c_str());
}

void load_history() {
    std::string problem;
    for (const std::string& line : read_history_lines(history_file, &problem)) enter_history(line);
    if (!problem.empty()) warn_history(problem.c_str());
}

void remember(const std::string& line) {
    enter_history(line);
    if (history_usable && !append_history_line(history_file, line)) warn_history(std::strerror(errno));
}

}  // namespace

bool line_editor_start(void (*wait_for_input)()) {
    edit = load_editline();
    if (!edit) return false;
    wait_hook = wait_for_input;
    // Only character classes follow the user's locale, so that typed text
    // is decoded and shown as the terminal encodes it.
    std::setlocale(LC_CTYPE, "");
    // A locale that knows no characters beyond ASCII (C, POSIX: containers,
    // ssh without LANG) still has a terminal that sends UTF-8.
    if (MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
    editor = edit->el_init("velk", stdin, stdout, stderr);
    edit->el_set(editor, EL_EDITOR, "emacs");
    edit->el_set(editor, EL_SIGNAL, 0);
    edit->el_set(editor, EL_PROMPT, prompt_text);
    edit->el_set(editor, EL_GETCFN, read_character);
    edit->el_set(editor, EL_ADDFN, "velk-abandon", "Drop the line being typed", abandon_line);
    edit->el_set(editor, EL_ADDFN, "velk-complete", "Complete a symbol or file name", complete);
    edit->el_set(editor, EL_ADDFN, "velk-help", "Show the reference entry of the symbol", show_help);
    edit->el_set(editor, EL_BIND, "^C", "velk-abandon", nullptr);
    edit->el_set(editor, EL_BIND, "^I", "velk-complete", nullptr);
    for (const char* key : {"\\eh", "\\eOP", "\\e[11~", "\\e[[A"})
        edit->el_set(editor, EL_BIND, key, "velk-help", nullptr);
    edit->el_set(editor, EL_ADDFN, "velk-paste", "Insert pasted text as it stands", take_paste);
    edit->el_set(editor, EL_ADDFN, "velk-redraw", "Redraw the line", redraw_line);
    edit->el_set(editor, EL_BIND, PASTE_START, "velk-paste", nullptr);
    edit->el_set(editor, EL_BIND, REDRAW, "velk-redraw", nullptr);
    history_list = edit->history_winit();
    HistEventW ev;
    edit->history_w(history_list, &ev, H_SETSIZE, HISTORY_LINES);
    edit->el_wset(editor, EL_HIST, edit->history_w, history_list);
    edit->el_source(editor, nullptr);

    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);

    history_file = history_path();
    if (history_file.empty()) return true;
    if (!make_parent_directories(history_file)) {
        warn_history(std::strerror(errno));
        return true;
    }
    history_usable = true;
    load_history();
    return true;
}

EditResult line_editor_read(const std::string& prompt, std::string& line) {
    // The prompt is on the screen already: the editor draws it again over
    // itself from the start of the line.
    current_prompt = prompt;
    std::fputs("\r", stdout);
    std::fflush(stdout);
    interrupted = false;
    laid_out_width = terminal_size().columns;
    if (in_paste) injected.insert(0, PASTE_START_KEYS);
    std::fputs(PASTE_MODE_ON, stdout);
    std::fflush(stdout);
    // Ctrl-Z is ours while a line is edited, so that the terminal is handed
    // back in order; the rest of the time it stops the program as usual.
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &shell_stop);
    int count = 0;
    const wchar_t* text = edit->el_wgets(editor, &count);
    sigaction(SIGTSTP, &shell_stop, nullptr);
    if (suspended) {
        suspended = 0;
        raise(SIGTSTP);
    }
    std::fputs(PASTE_MODE_OFF, stdout);
    std::fflush(stdout);
    if (termination_signal) return EditResult::CLOSED;
    if (interrupted || interrupt_requested) {
        interrupt_requested = 0;
        drain_interrupt_wakeups();
        std::fputs("\n", stdout);
        return EditResult::INTERRUPTED;
    }
    if (!text || count <= 0) return EditResult::END;
    line = line_bytes(text, count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) remember(line);
    return EditResult::LINE;
}

void line_editor_stop() {
    if (editor) {
        edit->el_end(editor);
        editor = nullptr;
    }
    if (history_list) {
        edit->history_wend(history_list);
        history_list = nullptr;
    }
    if (history_usable) trim_history_file(history_file);
}

}  // namespace velk
