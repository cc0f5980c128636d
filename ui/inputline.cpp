/*
 * Gives the console its input as a one-line Qt window placed under the text window. run_input_line
 * waits in a nested event loop; Return stores the line, echoes it to the console and ends that
 * loop. A line entered while no read is waiting is kept for the next one. Closing the window ends
 * a waiting read, or sets fatal_flag when none waits, and afterwards reads report a closed console
 * at once.
 */
#include "ui/inputline.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QWidget>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/termination.h"
#include "platform/platform.h"
#include "core/storage.h"
#include "ui/textwindow.h"

namespace velk {

// True while a read waits in its event loop. It decides whether Return delivers a line or keeps it
// for later, and what closing the window means.
bool input_dialog_open = false;

namespace {

QEventLoop* waiting = nullptr;  // the read in progress, if any
bool closed = false;
// A line entered while none was awaited (typed ahead during a computation
// and delivered when events were next handled): the next read takes it.
QByteArray typed_ahead;
// A separate flag is needed because an empty line is a valid entry too.
bool has_typed_ahead = false;

void take_line(const QByteArray& bytes) {
    store_input_line(bytes.constData(), static_cast<unsigned long>(bytes.size()));
}

// The echo goes to the transcript, so that it reads prompt, line, value.
void deliver_line() {
    // Echoes whatever line_buffer holds, so the line must be stored before this call.
    console_write(line_buffer);
    console_write("\n");
    input_dialog_open = false;
    if (waiting) waiting->quit();
}

class InputLine : public QWidget {
public:
    InputLine() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setObjectName("INPUT");
        setWindowTitle("Input");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        field = new QLineEdit(this);
        field->setObjectName("line");
        layout->addWidget(field);
        QObject::connect(field, &QLineEdit::returnPressed, this, [this] {
            // One line can be held. With one already kept, Return does nothing and the text stays
            // in the field.
            if (!input_dialog_open && has_typed_ahead) return;
            QByteArray bytes = field->text().toUtf8();
            field->clear();
            if (!input_dialog_open) {
                typed_ahead = bytes;
                has_typed_ahead = true;
                return;
            }
            take_line(bytes);
            deliver_line();
        });
    }

    QLineEdit* field;

protected:
    void closeEvent(QCloseEvent* event) override {
        closed = true;
        if (input_dialog_open) {
            input_dialog_open = false;
            console_closed();
            if (waiting) waiting->quit();
        } else {
            // With no read to end, the flag is what tells the running computation to stop.
            fatal_flag = true;
        }
        event->accept();
    }
};

InputLine* line_window = nullptr;

}  // namespace

void create_input_line() {
    if (line_window) return;
    closed = false;
    line_window = new InputLine;
    place_input_line();
    line_window->show();
    place_input_line();
    focus_input_line();
}

QWidget* input_line_window() { return line_window; }
QLineEdit* input_line_field() { return line_window ? line_window->field : nullptr; }

void place_input_line() {
    QWidget* text = text_window();
    if (!line_window || !text) return;
    QRect frame = text->frameGeometry();
    line_window->setFixedWidth(frame.width());
    // QRect::bottom is top + height - 1, so a frame at 100 with height 400 gives 499 and the
    // window goes to 500.
    line_window->move(frame.left(), frame.bottom() + 1);
}

void show_input_line(bool visible) {
    if (!line_window || closed) return;
    if (visible) {
        line_window->show();
        place_input_line();
    } else {
        line_window->hide();
    }
}

void focus_input_line() {
    if (!line_window || closed) return;
    line_window->activateWindow();
    line_window->raise();
    line_window->field->setFocus(Qt::ActiveWindowFocusReason);
}

void run_input_line() {
    if (!line_window || closed) {
        console_closed();
        return;
    }
    place_input_line();
    if (has_typed_ahead) {
        // Cleared before delivery, so the same line is not handed out twice.
        has_typed_ahead = false;
        take_line(typed_ahead);
        deliver_line();
        return;
    }
    QEventLoop loop;
    // This points to a local object, so it must be reset before the function returns.
    waiting = &loop;
    input_dialog_open = true;
    // Ctrl-C in the terminal the program was started from discards what is
    // typed; the wait goes on.
    if (QSocketNotifier* interrupts = platform::interrupt_notifier())
        QObject::connect(interrupts, &QSocketNotifier::activated, &loop, [&loop] {
            // The same notifier reports both signals: termination ends the read as a closed
            // console, an interrupt just empties the field.
            if (termination_signal) {
                console_closed();
                loop.quit();
                return;
            }
            interrupt_requested = 0;
            if (line_window) line_window->field->clear();
        });
    loop.exec();
    waiting = nullptr;
    input_dialog_open = false;
}

// Completes a waiting read with the text already in line_buffer; without such a read it does
// nothing and returns false.
bool take_composed_line() {
    if (!input_dialog_open) return false;
    deliver_line();
    return true;
}

void close_input_line() {
    // close() runs closeEvent, which sets closed, so a second call has no effect.
    if (line_window && !closed) line_window->close();
}

}  // namespace velk
