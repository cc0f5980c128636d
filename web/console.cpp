#include "web/console.h"

#include <emscripten.h>

#include <cstring>
#include <deque>
#include <string>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/storage.h"
#include "session/embed.h"
#include "ui/text/completion.h"
#include "ui/text/transcript.h"
#include "web/files.h"
#include "web/platform/channel.h"
#include "web/platform/window_events.h"

namespace velk::web {

namespace {

std::deque<std::string> typed_ahead;
bool console_gone = false;

// What the page was last sent: the line that was the last one then, and
// how many bytes were written since. Fewer bytes than the transcript has
// lines means fewer new lines, so that line is still in the store.
const char* synced_last = nullptr;
unsigned long written_since_sync = 0;
double last_sync_ms = 0;
constexpr double SYNC_INTERVAL_MS = 50;

// clang-format off
EM_JS(void, post_lines, (int reset, const char* const* lines, const int* lengths, int count), {
    const out = [];
    for (let i = 0; i < count; i++) {
        const start = HEAPU32[(lines >> 2) + i];
        out.push(HEAPU8.slice(start, start + HEAP32[(lengths >> 2) + i]));
    }
    postMessage({kind: 'lines', reset: !!reset, lines: out});
});

EM_JS(void, post_state, (const char* state), {
    postMessage({kind: 'state', state: UTF8ToString(state)});
});

EM_JS(void, post_took_line, (), {
    postMessage({kind: 'took'});
});

EM_JS(void, post_symbol_names, (const char* prefix, const char* names), {
    postMessage({kind: 'symbols', prefix: UTF8ToString(prefix), names: UTF8ToString(names).split('\n').filter((n) => n)});
});
// clang-format on

void web_write(const char* text) {
    transcript_write(transcript, text);
    written_since_sync += std::strlen(text);
    if (emscripten_get_now() - last_sync_ms >= SYNC_INTERVAL_MS) sync_transcript();
}

void web_pump() {
    service_channel(0);
    flush_windows();
    sync_transcript();
}

void web_input() {
    sync_transcript();
    // A request that came after the evaluation ended has nothing to stop.
    interrupt_requested = 0;
    take_interrupt_press();
    post_state("waiting");
    flush_windows();
    while (typed_ahead.empty() && !console_gone) service_channel(-1);
    post_state("busy");
    interrupt_requested = INTERRUPT_POLL_DUE;
    if (typed_ahead.empty()) {
        console_closed();
        return;
    }
    std::string line = typed_ahead.front();
    typed_ahead.pop_front();
    post_took_line();
    store_input_line(line.data(), line.size());
    console_write(line_buffer);
    console_write("\n");
}

void take_line(const std::string& text) { typed_ahead.push_back(text); }
// Exit: a running prog or loop ends at its next step, the top level after
// the form under evaluation; a pending read gets "(bye)".
void close_console() {
    console_gone = true;
    fatal_flag = true;
}

// The names on the oblist that start with `prefix`, for completion and the
// help's index, one per line.
void send_symbols(const std::string& prefix) {
    std::string names;
    for (const std::string& name : symbols_starting_with(prefix)) names += name + "\n";
    post_symbol_names(prefix.c_str(), names.c_str());
}

// A report of an interrupt starts a line of its own: the wait it ended may
// have left a line half written.
void end_half_line() {
    if (transcript.cur_col > 0) transcript_write(transcript, "\n");
}

// The page cannot reach the interpreter's memory, so while it computes the
// poll stays due: every safe point counts down, and every few thousand
// the channel and the interrupt button are looked at.
constexpr int POLL_EVERY = 4096;
int poll_countdown = POLL_EVERY;

void busy_poll() {
    if (--poll_countdown > 0) {
        interrupt_requested = INTERRUPT_POLL_DUE;
        return;
    }
    poll_countdown = POLL_EVERY;
    if (take_interrupt_press()) {
        interrupt_session();
        return;
    }
    service_channel(0);
    double now = emscripten_get_now();
    if (now - last_sync_ms >= SYNC_INTERVAL_MS) {
        flush_windows();
        if (written_since_sync) sync_transcript();
        last_sync_ms = now;
    }
    interrupt_requested = INTERRUPT_POLL_DUE;
}

}  // namespace

void sync_transcript() {
    Transcript& t = transcript;
    int first = 0;
    bool reset = synced_last == nullptr || written_since_sync >= static_cast<unsigned long>(TRANSCRIPT_LINES);
    if (!reset) {
        first = t.cur_line;
        while (first > 0 && t.text_lines[first] != synced_last) first--;
    }
    const char* lines[TRANSCRIPT_LINES];
    int lengths[TRANSCRIPT_LINES];
    int count = 0;
    for (int i = first; i <= t.cur_line; i++) {
        lines[count] = t.text_lines[i];
        lengths[count] = i == t.cur_line ? t.cur_col : static_cast<int>(std::strlen(t.text_lines[i]));
        count++;
    }
    post_lines(reset, lines, lengths, count);
    synced_last = t.text_lines[t.cur_line];
    written_since_sync = 0;
    last_sync_ms = emscripten_get_now();
}

void start_busy_polling() {
    interrupt_poll = busy_poll;
    interrupt_requested = INTERRUPT_POLL_DUE;
}

void use_web_console() {
    transcript_reset(transcript);
    set_inbox({take_line, close_console, store_upload, post_file_list, post_file, send_symbols, remove_file,
               rename_file, store_file, nullptr});
    before_interrupt_report = end_half_line;
    set_console({web_write, web_pump, web_input});
}

}  // namespace velk::web
