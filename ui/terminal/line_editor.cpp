#include "ui/terminal/line_editor.h"

#include <dirent.h>
#include <histedit.h>
#include <poll.h>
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
#include <vector>

#include "core/interrupt.h"
#include "core/strings.h"
#include "core/termination.h"
#include "core/value.h"
#include "ui/completion.h"
#include "ui/history_file.h"
#include "ui/reference_file.h"
#include "ui/terminal/editline_library.h"

namespace velk {

namespace {

const EditlineLibrary* edit = nullptr;
EditLine* editor = nullptr;
History* history_list = nullptr;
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

// 0 at the end of input, -1 when an interrupt came first.
int next_byte() {
    while (pending_pos == pending_length) {
        if (interrupt_requested) return -1;
        if (resized) {
            resized = 0;
            edit->el_resize(editor);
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

// The editor's character source: bytes decoded in the terminal's locale.
// An interrupt arrives as Ctrl-C, which is bound to abandoning the line.
int read_character(EditLine*, wchar_t* out) {
    for (;;) {
        if (!undecoded.empty()) {
            std::mbstate_t state{};
            wchar_t w;
            std::size_t r = std::mbrtowc(&w, undecoded.data(), undecoded.size(), &state);
            if (r != static_cast<std::size_t>(-2)) {
                // A byte that starts no character goes alone; the bytes
                // after it are decoded afresh.
                bool raw = r == static_cast<std::size_t>(-1);
                *out = raw ? RAW_BYTE_BASE + static_cast<unsigned char>(undecoded[0]) : w;
                undecoded.erase(0, raw || r == 0 ? 1 : r);
                return 1;
            }
        }
        int b = next_byte();
        if (b == -1) {
            undecoded.clear();
            *out = L'\x03';
            return 1;
        }
        if (b == 0) {
            // End of input: nothing more will come.
            pending_length = pending_pos = 0;
            if (undecoded.empty()) return 0;
            *out = RAW_BYTE_BASE + static_cast<unsigned char>(undecoded[0]);
            undecoded.erase(0, 1);
            return 1;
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
    std::fputs("\n", stdout);
    for (const std::string& f : found) std::printf("%s  ", f.c_str());
    std::fputs("\n", stdout);
    return CC_REDISPLAY;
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

void on_resize(int) { resized = 1; }

void load_history() {
    HistEvent ev;
    std::string problem;
    for (const std::string& line : read_history_lines(history_file, &problem))
        edit->history(history_list, &ev, H_ENTER, line.c_str());
    if (!problem.empty()) warn_history(problem.c_str());
}

void remember(const std::string& line) {
    HistEvent ev;
    edit->history(history_list, &ev, H_ENTER, line.c_str());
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
    history_list = edit->history_init();
    HistEvent ev;
    edit->history(history_list, &ev, H_SETSIZE, HISTORY_LINES);
    edit->el_set(editor, EL_HIST, edit->history, history_list);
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
    int count = 0;
    const wchar_t* text = edit->el_wgets(editor, &count);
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
        edit->history_end(history_list);
        history_list = nullptr;
    }
    if (history_usable) trim_history_file(history_file);
}

}  // namespace velk
