#include "ui/windowed/inputline.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <cstring>
#include <deque>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/storage.h"
#include "core/termination.h"
#include "platform/qt.h"
#include "ui/history_file.h"
#include "ui/text/completion.h"
#include "ui/text/transcript.h"
#include "ui/windowed/busy.h"
#include "ui/windowed/textwindow.h"

namespace velk {

// Set when run_input_line starts to wait and cleared by whatever ends the wait. It decides whether
// Enter delivers a line or queues it.
bool input_dialog_open = false;

namespace {

QEventLoop* waiting = nullptr;  // the read in progress, if any
// After the window closes, line_window still points at it, so a null test alone does not tell
// whether the line can be used.
bool closed = false;
// Lines entered while none was awaited (typed during a computation): the
// next reads take them in order.
std::deque<QByteArray> typed_ahead;

// Earlier lines, oldest first; `recall` is the one shown, or size() for
// the line being typed, which `draft` keeps while older ones are shown.
std::vector<std::string> history;
std::size_t recall = 0;
QString draft;
bool history_loaded = false;
std::string history_file;

void load_history() {
    if (history_loaded) return;
    history_loaded = true;
    history_file = history_path();
    history = read_history_lines(history_file);
    recall = history.size();
}

void remember(const QByteArray& bytes) {
    // Loading comes first because it sets history_file, which the append below writes to, and
    // fills the list that the duplicate test looks at.
    load_history();
    std::string line = bytes.toStdString();
    recall = history.size();
    draft.clear();
    // Empty lines and repeats of the newest line are not kept, but recall and draft are already
    // reset, so the next Up starts from the newest line.
    if (line.empty() || (!history.empty() && history.back() == line)) return;
    history.push_back(line);
    if (history.size() > static_cast<std::size_t>(HISTORY_LINES)) history.erase(history.begin());
    recall = history.size();
    append_history_line(history_file, line);
}

void take_line(const QByteArray& bytes) {
    store_input_line(bytes.constData(), static_cast<unsigned long>(bytes.size()));
}

// The echo goes to the transcript, so that it reads prompt, line, value;
// a line cut to the buffer's limit is said once, after its echo.
void deliver_line(unsigned long entered_length) {
    console_write(line_buffer);
    console_write("\n");
    char warning[96];
    if (cut_line_warning(entered_length, warning, sizeof warning)) console_write(warning);
    input_dialog_open = false;
    if (waiting) waiting->quit();
}

// The longest start that all the names share.
std::string common_start(const std::vector<std::string>& names) {
    // Needs at least one name; complete() returns before this call when there are no candidates.
    // "foobar" and "foobaz" give "fooba".
    std::string common = names.front();
    for (const std::string& n : names) {
        std::size_t i = 0;
        while (i < common.size() && i < n.size() && common[i] == n[i]) i++;
        common.resize(i);
    }
    return common;
}

std::vector<std::string> file_names_starting_with(const std::string& prefix) {
    std::size_t slash = prefix.rfind('/');
    // The directory keeps its slash, so each name returned begins with the prefix as typed, which
    // complete() needs to cut off the part already there. "src/ma" splits into "src/" and "ma" and
    // may give "src/main.c".
    std::string dir = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
    std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    std::vector<std::string> names;
    QDir listed(dir.empty() ? QString(".") : QString::fromStdString(dir));
    for (const QFileInfo& info : listed.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        std::string name = info.fileName().toStdString();
        if (name.compare(0, start.size(), start) != 0) continue;
        if (start.empty() && name[0] == '.') continue;
        // The slash after a directory lets the next Tab go on inside it.
        names.push_back(dir + name + (info.isDir() ? "/" : ""));
    }
    return names;
}

class InputField : public QLineEdit {
public:
    explicit InputField(QWidget* parent) : QLineEdit(parent) {}

    // Tab completes the word before the cursor: a symbol name, or a file
    // name inside a string. Several candidates give their common start and
    // are listed; a single one is completed with a space after a symbol.
    void complete() {
        // Only the text before the cursor counts, and it is handled as UTF-8 bytes, so start, end
        // and the word's size are byte positions.
        QByteArray bytes = text().left(cursorPosition()).toUtf8();
        int end = static_cast<int>(bytes.size());
        int start = end;
        while (start > 0 && !std::strchr(COMPLETION_WORD_BREAKS, bytes[start - 1])) start--;
        std::string word = bytes.mid(start).toStdString();
        bool in_string = inside_string(bytes.constData(), start);
        std::vector<std::string> names = in_string ? file_names_starting_with(word) : symbols_starting_with(word);
        if (names.empty()) return;
        std::string done = common_start(names);
        if (names.size() == 1 && !in_string) done += ' ';
        // Only the missing tail is inserted. With "define" and "defun" as candidates, "de" becomes
        // "def"; a second Tab has nothing to add and lists them both, up to 40 names.
        if (done.size() > word.size())
            insert(QString::fromUtf8(done.substr(word.size())));
        else if (names.size() > 1) {
            QString list;
            for (std::size_t i = 0; i < names.size() && i < 40; i++) list += QString::fromUtf8(names[i]) + "  ";
            if (names.size() > 40) list += "...";
            QToolTip::showText(mapToGlobal(QPoint(0, height())), list, this);
        }
    }

    // A negative step goes to older lines, a positive one to newer. With three lines kept, recall
    // starts at 3; Up saves the draft and shows history[2], and Down returns to 3 and puts the
    // draft back. At either end nothing changes.
    void recall_line(int step) {
        load_history();
        if (history.empty()) return;
        if (recall == history.size()) draft = text();
        if (step < 0 && recall > 0)
            recall--;
        else if (step > 0 && recall < history.size())
            recall++;
        else
            return;
        setText(recall == history.size() ? draft : QString::fromStdString(history[recall]));
    }

protected:
    bool event(QEvent* e) override {
        // Tab would move the focus away; here it completes.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
            static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            complete();
            return true;
        }
        // Ctrl-C is ours while busy or when the transcript has a selection.
        if (e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Accepting the override makes Qt send the key as an ordinary key press instead of
            // trying it as a shortcut, so it reaches keyPressEvent and console_key.
            if (k->matches(QKeySequence::Copy) || k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown) {
                e->accept();
                return true;
            }
        }
        return QLineEdit::event(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (console_key(e)) return;
        switch (e->key()) {
        case Qt::Key_Up: recall_line(-1); return;
        case Qt::Key_Down: recall_line(1); return;
        default: break;
        }
        QLineEdit::keyPressEvent(e);
    }
};

void enter(const QByteArray& bytes);

class InputLine : public QWidget {
public:
    InputLine() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setObjectName("INPUT");
        setWindowTitle("Input");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        waiting_lines = new QLabel(this);
        waiting_lines->setObjectName("waiting");
        waiting_lines->hide();
        layout->addWidget(waiting_lines);
        field = new InputField(this);
        field->setObjectName("line");
        layout->addWidget(field);
        QObject::connect(field, &QLineEdit::returnPressed, this, [this] {
            QByteArray bytes = field->text().toUtf8();
            field->clear();
            enter(bytes);
        });
        // However text came in (keys, the clipboard, the selection, a drop),
        // each line break in it is Enter.
        QObject::connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            static const QRegularExpression breaks("\r\n|\n|\r");
            if (!text.contains(breaks)) return;
            QStringList lines = text.split(breaks);
            field->setText(lines.takeLast());
            for (const QString& line : lines) enter(line.toUtf8());
        });
    }

    // Lines entered ahead of their reads, shown until they are read.
    void show_waiting() {
        if (typed_ahead.empty()) {
            waiting_lines->hide();
            waiting_lines->setToolTip(QString());
            return;
        }
        QStringList lines;
        for (const QByteArray& line : typed_ahead) lines << QString::fromUtf8(line);
        QString summary = QString("%1 waiting: %2").arg(typed_ahead.size()).arg(lines.join(" | "));
        waiting_lines->setText(waiting_lines->fontMetrics().elidedText(summary, Qt::ElideRight, width() / 3));
        waiting_lines->setToolTip(lines.join('\n'));
        waiting_lines->show();
    }

    InputField* field;
    QLabel* waiting_lines;

protected:
    // A close during a read ends that read through console_closed and leaves the loop. With no
    // read waiting there is no loop to leave, and fatal_flag is set instead. close_input_line
    // comes through here too.
    void closeEvent(QCloseEvent* event) override {
        closed = true;
        if (input_dialog_open) {
            input_dialog_open = false;
            console_closed();
            if (waiting) waiting->quit();
        } else {
            fatal_flag = true;
        }
        event->accept();
    }
};

InputLine* line_window = nullptr;

void show_waiting() {
    if (line_window) line_window->show_waiting();
}

// An entered line goes to the read awaiting it, or waits for the next.
void enter(const QByteArray& bytes) {
    remember(bytes);
    if (!input_dialog_open) {
        typed_ahead.push_back(bytes);
        show_waiting();
        return;
    }
    take_line(bytes);
    deliver_line(static_cast<unsigned long>(bytes.size()));
}

// Graphic windows take no keys: what is typed in one goes to the input
// line. The window manager may hand a new graphic window the focus after
// the console read has begun; its first activation gives it back.
class ConsoleKeys : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees the events of the whole application; all but those of top-level windows
        // named GWIN pass untouched. That includes the copy sent to the field below, which would
        // otherwise be caught again.
        if (!widget || !widget->isWindow() || widget->objectName() != "GWIN") return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && console_key(key)) return true;
            if (QLineEdit* field = input_line_field()) {
                // The field gets an event of its own, and returning true keeps the original from
                // the graphic window.
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                               static_cast<ushort>(key->count()));
                QApplication::sendEvent(field, &copy);
                return true;
            }
        } else if (event->type() == QEvent::WindowActivate && !widget->property("velk_activated").toBool()) {
            // The mark makes this happen once per window, so a graphic window the user returns to
            // later keeps the focus.
            widget->setProperty("velk_activated", true);
            // A pressed mouse button means the user clicked the window, and the focus stays there.
            // Otherwise the change waits for the next turn of the event loop, after this
            // activation has been handled.
            if (input_dialog_open && QApplication::mouseButtons() == Qt::NoButton)
                QTimer::singleShot(0, [] { focus_input_line_if_ours(); });
        }
        return false;
    }
};

}  // namespace

// Answers true when the key was used up, and the caller must then not pass it on. Ctrl-Break is
// used up even when idle, where request_stop does nothing.
bool console_key(QKeyEvent* e) {
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    int key = e->key();
    if (key == Qt::Key_Cancel || (ctrl && key == Qt::Key_Pause)) {
        request_stop();
        return true;
    }
    if (e->matches(QKeySequence::Copy)) {
        // The order matters: while computing, Ctrl-C stops the computation even if text is
        // selected. When idle, a selection in the transcript is copied before one in the input
        // line.
        if (interpreter_busy()) {
            request_stop();
        } else if (transcript_has_selection(transcript)) {
            QApplication::clipboard()->setText(transcript_selection_text());
        } else if (line_window && line_window->field->hasSelectedText()) {
            line_window->field->copy();
        } else if (line_window) {
            // As at a terminal: Ctrl-C with nothing to stop drops the line.
            line_window->field->clear();
        }
        return true;
    }
    // -1 stands for no scrolling, since 0 is a real request, SCROLL_LINE_UP. Ctrl-Home and
    // Ctrl-End act as thumb tracks to 0 and SCROLL_RANGE, the two ends of the transcript.
    int request = -1, position = 0;
    if (key == Qt::Key_PageUp)
        request = SCROLL_PAGE_UP;
    else if (key == Qt::Key_PageDown)
        request = SCROLL_PAGE_DOWN;
    else if (ctrl && key == Qt::Key_Home)
        request = SCROLL_THUMB_TRACK;
    else if (ctrl && key == Qt::Key_End)
        request = SCROLL_THUMB_TRACK, position = SCROLL_RANGE;
    if (request >= 0) {
        transcript_scroll(transcript, request, position);
        sync_text_window(false);
        return true;
    }
    // The modifiers must be Alt alone, so combinations such as Ctrl-Alt-F fall through to the
    // field.
    if (e->modifiers() == Qt::AltModifier && (key == Qt::Key_F || key == Qt::Key_H)) {
        open_text_menu(key == Qt::Key_F ? 0 : 1);
        return true;
    }
    return false;
}

void create_input_line() {
    if (line_window) return;
    closed = false;
    line_window = new InputLine;
    qApp->installEventFilter(new ConsoleKeys);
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
    // QRect::bottom() is the last row inside the frame: a frame at 100 with height 400 has bottom
    // 499, and the line goes to 500.
    line_window->move(frame.left(), frame.bottom() + 1);
}

void show_input_line(bool visible) {
    // A closed line is not shown again; only create_input_line clears the flag, and it does
    // nothing once the window exists.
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

void focus_input_line_if_ours() {
    if (!line_window || closed) return;
    // Another program's window keeps the focus; the line takes it when the
    // user comes back.
    if (QApplication::activeWindow() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
        focus_input_line();
    else
        line_window->field->setFocus(Qt::OtherFocusReason);
}

void run_input_line() {
    if (!line_window || closed) {
        console_closed();
        return;
    }
    busy_end();
    place_input_line();
    if (!typed_ahead.empty()) {
        QByteArray bytes = typed_ahead.front();
        typed_ahead.pop_front();
        show_waiting();
        take_line(bytes);
        deliver_line(static_cast<unsigned long>(bytes.size()));
        busy_begin();
        return;
    }
    focus_input_line_if_ours();
    QEventLoop loop;
    waiting = &loop;
    input_dialog_open = true;
    sync_text_window(false);
    // Ctrl-C in the terminal the program was started from discards what is
    // typed; the wait goes on.
    if (QSocketNotifier* interrupts = platform::interrupt_notifier())
        QObject::connect(interrupts, &QSocketNotifier::activated, &loop, [&loop] {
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
    busy_begin();
}

bool take_composed_line() {
    if (!input_dialog_open) return false;
    deliver_line(0);
    return true;
}

void close_input_line() {
    // closeEvent sets the flag, so a second call, or one after the user closed the window, does
    // nothing.
    if (line_window && !closed) line_window->close();
}

void forget_typed_ahead() {
    typed_ahead.clear();
    show_waiting();
}

}  // namespace velk
