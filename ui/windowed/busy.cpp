#include "ui/windowed/busy.h"

#include <signal.h>
#include <sys/time.h>

#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "core/interrupt.h"
#include "platform/qt.h"
#include "ui/windowed/inputline.h"
#include "ui/windowed/textwindow.h"

namespace velk {

namespace {

bool installed = false;
bool busy = false;
bool polling = false;  // the poll's event handling is under way
struct sigaction previous_alarm {};
int polls_while_busy = 0;

// The console's widgets with the cursor each had before the busy one.
struct SavedCursor {
    QPointer<QWidget> widget;
    QCursor cursor;
    bool had_own;
};
std::vector<SavedCursor> saved_cursors;

void show_busy_cursor() {
    if (!saved_cursors.empty()) return;
    for (QWidget* w : {text_window(), text_view(), input_line_window(), static_cast<QWidget*>(input_line_field())}) {
        if (!w) continue;
        saved_cursors.push_back({w, w->cursor(), w->testAttribute(Qt::WA_SetCursor)});
        w->setCursor(Qt::BusyCursor);
    }
}

void hide_busy_cursor() {
    for (SavedCursor& s : saved_cursors) {
        if (!s.widget) continue;
        if (s.had_own)
            s.widget->setCursor(s.cursor);
        else
            s.widget->unsetCursor();
    }
    saved_cursors.clear();
}

// A requested interrupt is never overwritten by a poll; SIGINT is blocked
// while this runs, so the test and the store see the same value.
void on_alarm(int) {
    if (interrupt_requested == 0) interrupt_requested = INTERRUPT_POLL_DUE;
}

void set_timer(int ms) {
    itimerval t{};
    t.it_interval.tv_usec = ms * 1000;
    t.it_value.tv_usec = ms * 1000;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void poll_events() {
    if (polling) return;
    polling = true;
    if (busy && ++polls_while_busy >= BUSY_CURSOR_POLLS) show_busy_cursor();
    sync_text_window(false);
    platform::handle_pending_events();
    polling = false;
}

}  // namespace

void start_busy_polling() {
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    // Restarted, so that reads of files and waits are not cut short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, &previous_alarm);
    interrupt_poll = poll_events;
}

void stop_busy_polling() {
    if (!installed) return;
    busy_end();
    interrupt_poll = nullptr;
    sigaction(SIGALRM, &previous_alarm, nullptr);
    if (interrupt_requested == INTERRUPT_POLL_DUE) interrupt_requested = 0;
    installed = false;
}

void busy_begin() {
    busy = true;
    polls_while_busy = 0;
    sync_text_window(false);
    if (installed) set_timer(BUSY_POLL_MS);
}

void busy_end() {
    busy = false;
    hide_busy_cursor();
    if (installed) set_timer(0);
    if (interrupt_requested == INTERRUPT_POLL_DUE) interrupt_requested = 0;
    sync_text_window(false);
}

bool interpreter_busy() { return busy; }

bool busy_cursor_shown() { return !saved_cursors.empty(); }

// Lines typed ahead are dropped with the computation, as a terminal
// flushes its input at Ctrl-C.
void request_stop() {
    if (!busy) return;
    interrupt_requested = INTERRUPT_REQUESTED;
    forget_typed_ahead();
}

}  // namespace velk
