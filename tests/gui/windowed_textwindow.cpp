// The text window and its input line, without the interpreter: window
// properties, the scroll bar, painting, the menu commands, typed lines and
// the focus.
#include "platform/window.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/storage.h"
#include "core/symbols.h"
#include "graphics/gwin.h"
#include "platform/qt.h"
#include "session/registry.h"
#include "ui/text/transcript.h"
#include "ui/windowed/busy.h"
#include "ui/windowed/frame.h"
#include "ui/windowed/inputline.h"
#include "ui/windowed/loaddialog.h"
#include "ui/windowed/textwindow.h"

using namespace velk;

namespace {

// Tests one text window and its input line, created once and then used by the cases in the order
// they are written. They share the global transcript, line_buffer and flags, so a case either
// resets the transcript or counts from where it stands. A read blocks in run_input_line, and modal
// boxes block in their own loops, so keystrokes and checks are queued on zero-delay timers
// beforehand. The case that closes the input line has to stay last, since reads after it give
// "(bye)". This directory holds the history file and lasts for the whole run.
QTemporaryDir state_dir;

// Runs `act` once the input line waits for a line, then waits with it.
void read_line_while(std::function<void()> act) {
    // The timer has to be started first, as run_input_line does not return until a line is there.
    // `act` therefore has to enter a line or close the input line, or the read goes on waiting.
    QTimer::singleShot(0, act);
    run_input_line();
}

QLineEdit* field() { return input_line_field(); }

void write_numbered_lines(int n) {
    // Writes "0" to n-1, each with a line break, so the cursor ends on an empty line. On a fresh
    // transcript the number in a line is also its index.
    for (int i = 0; i < n; i++) transcript_write(transcript, (std::to_string(i) + "\n").c_str());
    sync_text_window(true);
}

// Closes the next modal box after checking it, from inside its own loop.
void on_next_box(std::function<void(QMessageBox*)> check) {
    // Call this before the command that opens the box. The lambda copies `check`, since it runs
    // after this function has returned. A failed check returns from `check` alone, so the box is
    // still closed.
    QTimer::singleShot(0, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        check(box);
        box->done(0);
    });
}

// Ink is a pixel darker than middle grey in the one line's height that starts at `top`. Rows
// beyond the image are skipped, so a band wholly below it counts as blank.
bool band_has_ink(const QImage& image, int top) {
    for (int y = top; y < top + VIEW_LINE_PITCH && y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

// The line above the cursor's. It is the last one written only when that text ended with a line
// break, and the transcript must hold at least one such line.
std::string last_written_line() { return transcript.text_lines[transcript.cur_line - 1]; }

// The help viewer the Help command shows, if it shows one.
QWidget* open_help() {
    // The viewer does not block, so it can be looked for after the command. Visibility is checked
    // so that a viewer closed by another case does not count.
    text_window_command(CMD_HELP);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HELP" && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

// Qt Test runs the slots in the order written, and some build on earlier ones: the busy cursor
// case leaves the interpreter busy, which the interrupt case later requires.
class WindowedTextWindow : public QObject {
    Q_OBJECT

    QMainWindow* window() { return qobject_cast<QMainWindow*>(text_window()); }

private slots:
    void initTestCase() {
        // Lines typed are kept in a history file of the test's own.
        QVERIFY(state_dir.isValid());
        // Set before the window is created, so that the history is read from and added to this
        // file and not the user's own.
        qputenv("XDG_STATE_HOME", state_dir.path().toUtf8());
        QFile history(state_dir.path() + "/velk/history");
        QVERIFY(QDir().mkpath(state_dir.path() + "/velk"));
        QVERIFY(history.open(QIODevice::WriteOnly));
        // history_recall expects to find these two as the oldest lines.
        history.write("(older 1)\n(older 2)\n");
        history.close();
        init_storage();
        init_symbols(builtin_table);
        clear_graphic_windows();
        QApplication::setWindowIcon(velk_icon());
        create_text_window();
        use_windowed_console();
        QVERIFY(text_window_open);
        // Later cases grab pixels, send clicks and wait for the focus, which need a window that is
        // really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void window_properties() {
        QMainWindow* w = window();
        QCOMPARE(w->windowTitle(), QString("Text Window"));
        QCOMPARE(w->size(), QSize(640, 336));
        // Equal limits keep the user from resizing the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(text_scroll_bar()->minimum(), 0);
        QCOMPARE(text_scroll_bar()->maximum(), 100);
        // A full page of lines has to fit without the last one being cut off.
        QVERIFY(text_view()->height() >= VIEW_LINES * VIEW_LINE_PITCH);
        QVERIFY(!w->windowIcon().isNull());
    }

    void menus() {
        QStringList seen;
        // Flattens the menu bar into one list, so order, labels and command numbers are compared
        // together: a title stands alone, an item becomes "Open File(&O)=101", a separator "-".
        for (QAction* menu : window()->menuBar()->actions()) {
            seen << menu->text();
            for (QAction* item : menu->menu()->actions())
                seen << (item->isSeparator() ? QString("-") : item->text() + "=" + item->data().toString());
        }
        QCOMPARE(seen, QStringList({"File(&F)", "Open File(&O)=101", "Stop(&S)=103", "-", "Exit(&X)=102", "Help(&H)",
                                    "Help(&H)=201", "-", "About(&A)=202"}));
    }

    void input_line_sits_below_and_follows() {
        QWidget* line = input_line_window();
        QVERIFY(line && line->isVisible());
        QVERIFY(line->windowFlags() & Qt::FramelessWindowHint);
        window()->move(120, 40);
        // QRect::bottom() is the last row inside the frame, so the row below needs the +1: a frame
        // at 40 with a height of 360 ends at 399, and the line belongs at 400. The move may arrive
        // late, hence the retry.
        QTRY_COMPARE(line->pos(), QPoint(window()->frameGeometry().left(), window()->frameGeometry().bottom() + 1));
        QCOMPARE(line->width(), window()->frameGeometry().width());
    }

    void typed_line_is_echoed() {
        // Earlier cases have left text in the transcript, so the check is relative to this line.
        int before = transcript.cur_line;
        read_line_while([] {
            QTest::keyClicks(field(), "(plus 1 2)");
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(std::string(line_buffer), std::string("(plus 1 2)"));
        // The echo ends with one line break and nothing else is written.
        QCOMPARE(transcript.cur_line, before + 1);
        QCOMPARE(last_written_line(), std::string("(plus 1 2)"));
        QVERIFY(field()->text().isEmpty());
        // The flag is up only while a read waits, which other code uses to tell a waiting console
        // from a busy one.
        QVERIFY(!input_dialog_open);
    }

    void empty_line() {
        // Return on an empty field is a line too: it ends the read and echoes as a blank line.
        read_line_while([] { QTest::keyClick(field(), Qt::Key_Return); });
        QCOMPARE(std::string(line_buffer), std::string());
        QCOMPARE(last_written_line(), std::string());
    }

    void long_lines_are_cut_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("bytes");
        // One byte per character, so the cut falls exactly on the limit of 253.
        QTest::newRow("300 ASCII characters") << QString(300, 'a') << 253;
        // Two-byte characters from byte 2 on: the cut may not split one.
        QTest::newRow("300 bytes of UTF-8") << "t " + QString(149, QChar(0xE9)) << 252;
    }
    void long_lines_are_cut() {
        QFETCH(QString, typed);
        QFETCH(int, bytes);
        read_line_while([typed] {
            // Sets the text in one go, which avoids typing 300 keys and characters that a keyboard
            // may lack.
            field()->setText(typed);
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(int(std::strlen(line_buffer)), bytes);
        // Comparing decoded text also shows that no character was split at the end.
        QCOMPARE(QString::fromUtf8(line_buffer), typed.toUtf8().left(bytes));
    }

    void escape_does_nothing() {
        int line = transcript.cur_line, col = transcript.cur_col;
        read_line_while([line, col] {
            QTest::keyClicks(field(), "x");
            QTest::keyClick(field(), Qt::Key_Escape);
            // The read must still be waiting, with text and cursor untouched; the Return below is
            // what ends it.
            QVERIFY(input_dialog_open);
            QVERIFY(input_line_window()->isVisible());
            QCOMPARE(field()->text(), QString("x"));
            QCOMPARE(transcript.cur_line, line);
            QCOMPARE(transcript.cur_col, col);
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(std::string(line_buffer), std::string("x"));
    }

    // Lines entered while the interpreter is busy are queued: each read
    // takes the next one and echoes it, and the field is free meanwhile.
    void typed_ahead_lines() {
        // No read is running here. The empty third line has to be queued like the others and not
        // dropped.
        for (const char* line : {"(first)", "(second)", ""}) {
            QTest::keyClicks(field(), line);
            QTest::keyClick(field(), Qt::Key_Return);
            QCOMPARE(field()->text(), QString());
        }
        for (const char* line : {"(first)", "(second)", ""}) {
            // Returns at once with the queued line. No keys are prepared, so a lost line would
            // leave this read waiting.
            run_input_line();
            QCOMPARE(std::string(line_buffer), std::string(line));
            QCOMPARE(last_written_line(), std::string(line));
        }
        // The queue is used up by now, so this read has to wait for fresh typing.
        read_line_while([] {
            QTest::keyClicks(field(), "(third)");
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(std::string(line_buffer), std::string("(third)"));
    }

    // A pasted text is lines entered one after another: the first goes to
    // the read, the others wait (and are shown waiting) for the next reads,
    // tabs kept; what follows the last line break stays in the field.
    void pasted_lines_are_entered_in_turn_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("line feeds") << "(setq a 1)\n\t(setq b \"x\ty\")\n(list a b";
        // Carriage returns, alone or before a line feed, break lines as a line feed does. "\r\n"
        // counts as one break, or an empty line would come between the first two, and both rows
        // expect the same reads.
        QTest::newRow("carriage returns") << "(setq a 1)\r\n\t(setq b \"x\ty\")\r(list a b";
    }
    void pasted_lines_are_entered_in_turn() {
        QFETCH(QString, pasted);
        QLabel* waiting = input_line_window()->findChild<QLabel*>("waiting");
        // isHidden tells whether the label itself was hidden, whatever the state of its window.
        QVERIFY(waiting && waiting->isHidden());
        QApplication::clipboard()->setText(pasted);
        // The paste alone ends this read, as the first line break enters the line before it.
        read_line_while([] { QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier); });
        QCOMPARE(std::string(line_buffer), std::string("(setq a 1)"));
        QCOMPARE(last_written_line(), std::string("(setq a 1)"));
        QCOMPARE(field()->text(), QString("(list a b"));
        QVERIFY(!waiting->isHidden());
        QVERIFY(waiting->toolTip().contains("(setq b"));
        run_input_line();
        // Both tabs survive, the leading one and the one inside the string.
        QCOMPARE(std::string(line_buffer), std::string("\t(setq b \"x\ty\")"));
        // The queue is empty again; the rest in the field was never entered and so is not shown as
        // waiting.
        QVERIFY(waiting->isHidden());
        read_line_while([] {
            // Completes the "(list a b" left by the paste, showing that it can still be edited.
            QTest::keyClicks(field(), ")");
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(std::string(line_buffer), std::string("(list a b)"));
    }

    // A line over the limit is cut, and the transcript says so once,
    // after its echo.
    void pasted_long_line_is_cut_with_a_warning() {
        // The line break at the end makes the paste enter the line by itself.
        QApplication::clipboard()->setText(QString(300, 'a') + "\n");
        read_line_while([] { QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier); });
        QCOMPARE(int(std::strlen(line_buffer)), INPUT_LINE_MAX);
        // As the last written line is the warning, it came after the echo and not before.
        QCOMPARE(last_written_line(), std::string("velk: a line of 300 bytes was cut to its first 253"));
        QVERIFY(field()->text().isEmpty());
    }

    // The console shows the busy cursor once a computation has lasted a
    // few polls, and its own cursors again when the next read begins.
    void busy_cursor_while_computing() {
        start_busy_polling();
        busy_begin();
        for (int i = 0; i < BUSY_CURSOR_POLLS; i++) {
            QVERIFY(!busy_cursor_shown());
            // Plays the part of the poll's timer: the request is marked as due and check_interrupt
            // serves it, so polls are counted without waiting for real time.
            interrupt_requested = INTERRUPT_POLL_DUE;
            check_interrupt();
        }
        // The loop found no busy cursor before each poll, so it has to appear exactly at poll
        // number BUSY_CURSOR_POLLS.
        QVERIFY(busy_cursor_shown());
        QCOMPARE(field()->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(text_view()->cursor().shape(), Qt::BusyCursor);
        read_line_while([] {
            // Starting a read ends the busy state, so the cursors are back before any key is
            // pressed.
            QVERIFY(!busy_cursor_shown());
            QCOMPARE(field()->cursor().shape(), Qt::IBeamCursor);
            QCOMPARE(text_view()->cursor().shape(), Qt::IBeamCursor);
            QTest::keyClick(field(), Qt::Key_Return);
        });
        // The later cases run busy, without the poll's timer.
        stop_busy_polling();
        // Restores the state between reads that the later cases expect, as the read above has
        // ended it.
        busy_begin();
    }

    // Keys typed into the text window, and its activation, lead to the
    // input line.
    // Up and Down walk the history file's lines and the lines entered since;
    // what was being typed comes back below the newest.
    void history_recall() {
        read_line_while([] {
            QTest::keyClicks(field(), "(newest)");
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QFile history(state_dir.path() + "/velk/history");
        QVERIFY(history.open(QIODevice::ReadOnly));
        // Skipping empty parts drops the piece after the final line break. The lines are taken
        // from the file, so the walk below is compared with what was really saved.
        QStringList kept = QString::fromUtf8(history.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(kept.first(), QString("(older 1)"));
        QCOMPARE(kept.last(), QString("(newest)"));
        QStringList up, down;
        read_line_while([&] {
            QTest::keyClicks(field(), "(draft");
            // One press more than there are lines: the last one has nowhere to go and must stay on
            // the oldest. With lines A, B, C the field shows C, B, A, A.
            for (qsizetype i = 0; i <= kept.size(); i++) {
                QTest::keyClick(field(), Qt::Key_Up);
                up << field()->text();
            }
            // From the oldest line this walks to the newest and then to the draft: with A, B, C it
            // shows B, C, "(draft".
            for (qsizetype i = 0; i < kept.size(); i++) {
                QTest::keyClick(field(), Qt::Key_Down);
                down << field()->text();
            }
            // From the draft, one Up recalls the newest line, and Return enters it like a typed
            // one.
            QTest::keyClick(field(), Qt::Key_Up);
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QStringList newest_first(kept.rbegin(), kept.rend());
        QCOMPARE(up, newest_first + QStringList({"(older 1)"}));
        QCOMPARE(down, kept.mid(1) + QStringList({"(draft"}));
        QCOMPARE(std::string(line_buffer), std::string("(newest)"));
    }

    // Tab completes a symbol, or the start its candidates share; inside a
    // string it completes a file name.
    void tab_completion_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        // A single candidate is completed in full and followed by a space, ready for an argument.
        QTest::newRow("one symbol") << "(make-ar"
                                    << "(make-array ";
        // Several candidates share this start, so completion stops there and adds no space.
        QTest::newRow("shared start") << "(gr_ci"
                                      << "(gr_circle";
        QTest::newRow("none") << "(zzqq"
                              << "(zzqq";
        // Inside a string the directory is found, and it gets a slash so that typing can go on
        // below it.
        QTest::newRow("file name") << "(load \"hist"
                                   << "(load \"history/";
    }
    void tab_completion() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        // A folder of the test's own, holding one name that starts "hist".
        QString cwd = QDir::currentPath();
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QVERIFY(QDir().mkpath(work.path() + "/history"));
        // File names are completed relative to the working directory, so the case moves to its own
        // folder and back at the end.
        QDir::setCurrent(work.path());
        field()->setText(typed);
        QTest::keyClick(field(), Qt::Key_Tab);
        QCOMPARE(field()->text(), completed);
        // Tab must not move the focus to another widget. Null is accepted because without an
        // active window no widget has the focus.
        QVERIFY(QApplication::focusWidget() == field() || QApplication::focusWidget() == nullptr);
        field()->clear();
        QDir::setCurrent(cwd);
    }

    void menu_mnemonics() {
        for (auto [key, title] : {std::pair{Qt::Key_F, "File(&F)"}, std::pair{Qt::Key_H, "Help(&H)"}}) {
            // The key goes to the input field, whose window has no menu bar of its own, yet the
            // text window's menu has to open.
            QTest::keyClick(field(), key, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->title(), QString(title));
            // The letter pressed with Alt must not land in the field as text.
            QCOMPARE(field()->text(), QString());
            // An open menu holds the keyboard, so it is closed before the next key is tried.
            menu->close();
        }
    }

    // The keys scroll the transcript as the scroll bar's requests do.
    void scrolling_keys() {
        write_numbered_lines(100);
        // With the newest lines in view, this is the furthest the transcript scrolls down.
        int bottom = transcript.top_line;
        QTest::keyClick(field(), Qt::Key_PageUp);
        // A page key moves by 10 lines, fewer than the view shows, so some lines stay in sight.
        QCOMPARE(transcript.top_line, bottom - 10);
        // The same key has to work when the text window receives it instead of the field.
        QTest::keyClick(window(), Qt::Key_PageUp);
        QCOMPARE(transcript.top_line, bottom - 20);
        QTest::keyClick(field(), Qt::Key_PageDown);
        QCOMPARE(transcript.top_line, bottom - 10);
        QTest::keyClick(field(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(transcript.top_line, 0);
        QCOMPARE(text_scroll_bar()->value(), 0);
        QTest::keyClick(field(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(transcript.top_line, bottom);
        // The bar's range is 0 to 100, and the end of the transcript is its maximum.
        QCOMPARE(text_scroll_bar()->value(), 100);
    }

    // A drag over the transcript selects whole characters; Ctrl-C copies
    // them while a line is awaited, and stops the computation otherwise.
    void select_copy_and_interrupt() {
        transcript_write(transcript, "first line\n日本語 text\n");
        sync_text_window(true);
        // After two line breaks the cursor is two lines below "first line"; taking off top_line
        // turns that into a row of the view.
        int row = transcript.cur_line - 2 - transcript.top_line;
        int cell = transcript_cell_width();
        // Adds a small offset to land inside a cell and a row instead of on their edges.
        auto at = [&](int r, int column) { return QPoint(column * cell + 1, r * VIEW_LINE_PITCH + 8); };
        // Column 6 is the "l" of "line". The drag ends at column 4 of the next row, and as the
        // characters there are two cells wide, two of them are taken.
        QTest::mousePress(text_view(), Qt::LeftButton, Qt::NoModifier, at(row, 6));
        // Built by hand because the move has to carry the held left button to count as a drag.
        QMouseEvent drag(QEvent::MouseMove, QPointF(at(row + 1, 4)), text_view()->mapToGlobal(QPointF(at(row + 1, 4))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(text_view(), &drag);
        QTest::mouseRelease(text_view(), Qt::LeftButton, Qt::NoModifier, at(row + 1, 4));
        QCOMPARE(transcript_selection_text(), QString("line\n日本"));
        QString copied;
        read_line_while([&] {
            QTest::keyClick(field(), Qt::Key_C, Qt::ControlModifier);
            // Read while the line is still awaited, since Ctrl-C has the other meaning once the
            // read is over.
            copied = QApplication::clipboard()->text();
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(copied, QString("line\n日本"));
        // Copying must not have stopped anything as a side effect.
        QCOMPARE(interrupt_requested, 0);
        // Busy: Ctrl-C, Ctrl-Break and File > Stop all stop it.
        QVERIFY(interpreter_busy());
        QTest::keyClick(field(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(interrupt_requested, INTERRUPT_REQUESTED);
        // Cleared between the tries, so that each key has to raise the request by itself.
        interrupt_requested = 0;
        QTest::keyClick(window(), Qt::Key_Pause, Qt::ControlModifier);
        QCOMPARE(interrupt_requested, INTERRUPT_REQUESTED);
        interrupt_requested = 0;
        sync_text_window(false);
        QAction* stop = nullptr;
        // Picks the item by its command number, so the label does not matter.
        for (QAction* a : window()->menuBar()->actions()[0]->menu()->actions())
            if (a->data().toInt() == CMD_STOP) stop = a;
        QVERIFY(stop && stop->isEnabled());
        stop->trigger();
        QCOMPARE(interrupt_requested, INTERRUPT_REQUESTED);
        interrupt_requested = 0;
        // Drops the selection so that later cases start without one.
        transcript_select_none(transcript);
    }

    // A graphic window that took the focus gives it back at the next read,
    // and keys typed into it go to the input line meanwhile.
    void focus_after_a_graphic_window() {
        create_graphic_window(100, 100, 0, 0);
        QWidget* g = platform::top_level_widget(graphic_windows[0].window);
        g->activateWindow();
        bool focused = false;
        read_line_while([&] {
            // Activation goes through the window system and takes time, so this waits up to two
            // seconds. The result is checked after the read, where a failure ends the test.
            focused = QTest::qWaitFor([] { return QApplication::focusWidget() == field(); }, 2000);
            g->activateWindow();
            (void)QTest::qWaitFor([g] { return QApplication::activeWindow() == g; }, 2000);
            // The keys are sent to the graphic window and must reach the field; the Return among
            // them ends the read.
            QTest::keyClicks(g, "(gr)");
            QTest::keyClick(g, Qt::Key_Return);
        });
        QVERIFY(focused);
        QCOMPARE(std::string(line_buffer), std::string("(gr)"));
        close_all_graphic_windows();
        // Lets the closing finish, so that no leftover event disturbs the next case.
        platform::handle_pending_events();
    }

    void focus_goes_to_the_input_line() {
        QTest::keyClicks(window(), "ab");
        QCOMPARE(field()->text(), QString("ab"));
        field()->clear();
        window()->activateWindow();
        // Activating the text window hands the focus on to the field, possibly after some events.
        QTRY_VERIFY(QApplication::focusWidget() == field());
    }

    void painting_shows_18_lines() {
        // More lines than the view holds, so each band has text whichever line is at the top.
        for (int i = 0; i < 30; i++)
            transcript_write(transcript,
                             "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n");
        // Has no line break, so the cursor's own line, the last row in view, has ink too.
        transcript_write(transcript, "MMMM");
        sync_text_window(true);
        QImage shot = text_view()->grab().toImage();
        for (int i = 0; i < VIEW_LINES; i++)
            QVERIFY2(band_has_ink(shot, i * VIEW_LINE_PITCH), qPrintable(QString::number(i)));
        // The strip below the last line must stay blank: no part of a further line may show there.
        QVERIFY(!band_has_ink(shot, VIEW_LINES * VIEW_LINE_PITCH));
        // 78 columns fit in the view.
        int right = 0;
        // Scans one pixel row through the first line of text; `right` ends as the position of the
        // last dark pixel.
        for (int x = 0; x < shot.width(); x++)
            if (qGray(shot.pixel(x, 8)) < 128) right = x;
        // The text has to reach past the middle and stop short of the edge, so a cut-off line
        // would fail.
        QVERIFY(right > shot.width() / 2);
        QVERIFY(right < shot.width() - 2);
        // Ends the open line, so that the next text starts on one of its own.
        transcript_write(transcript, "\n");
    }

    // Every character of a line is drawn in its cells: half-width katakana
    // whose Shift-JIS byte would start a UTF-8 pair included.
    void every_character_is_drawn_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("columns");
        QTest::newRow("utf-8") << QByteArray(
                                      "\xe6\x97\xa5"
                                      "a"
                                      "\xe6\x9c\xac")
                               << 5;
        QTest::newRow("shift-jis katakana") << QByteArray("\xb6\xc5") << 2;
        // Columns count cells, not bytes or characters: a kanji takes two and a half-width
        // katakana one, hence 3.
        QTest::newRow("shift-jis kanji, katakana last") << QByteArray("\x93\xfa\xc5") << 3;
        QTest::newRow("shift-jis katakana alone") << QByteArray("\xc5") << 1;
    }
    void every_character_is_drawn() {
        QFETCH(QByteArray, line);
        QFETCH(int, columns);
        // On a fresh transcript the line is in the top row, so pixel rows from 0 belong to it.
        transcript_reset(transcript);
        transcript_write(transcript, (line + "\n").constData());
        sync_text_window(true);
        QImage shot = text_view()->grab().toImage();
        int cell = transcript_cell_width();
        for (int column = 0; column < columns; column++) {
            bool ink = false;
            // Looks for one dark pixel in the cell and stops at the first. A character skipped in
            // drawing leaves its cell blank and fails that column.
            for (int y = 0; y < VIEW_LINE_PITCH && !ink; y++)
                for (int x = column * cell; x < (column + 1) * cell && !ink; x++) ink = qGray(shot.pixel(x, y)) < 128;
            QVERIFY2(ink, qPrintable(QString("column %1").arg(column)));
        }
    }

    void scroll_bar_requests() {
        transcript_reset(transcript);
        write_numbered_lines(117);
        QScrollBar* bar = text_scroll_bar();
        QCOMPARE(bar->value(), 100);
        QCOMPARE(transcript.top_line, 100);
        // Acts like a drag of the slider, and the transcript has to follow.
        bar->setSliderPosition(50);
        QCOMPARE(transcript.top_line, 50);
        QCOMPARE(bar->value(), 50);
        QCOMPARE(std::string(transcript_view_line(transcript, 0)), std::string("50"));
        // Row 17 is the last of the 18, and 50 + 17 = 67.
        QCOMPARE(std::string(transcript_view_line(transcript, 17)), std::string("67"));
        // Moved behind the bar's back: the step has to start from the transcript's line, 99, not
        // from the bar's old value.
        transcript.top_line = 99;
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(transcript.top_line, 100);
        // Already at the end, so a further step changes nothing.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(transcript.top_line, 100);
        QCOMPARE(bar->value(), 100);
        // A page is 10 lines, as with the page keys.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(transcript.top_line, 90);
        QCOMPARE(bar->value(), 90);
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(transcript.top_line, 0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(transcript.top_line, 100);
        transcript.top_line = 90;
        // The wheel asks for lines, two at a time.
        QWheelEvent wheel(QPointF(10, 10), text_view()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // One wheel notch upwards takes the view two lines back, from 90 to 88.
        QApplication::sendEvent(text_view(), &wheel);
        QCOMPARE(transcript.top_line, 88);
        QCOMPARE(bar->value(), 88);
    }

    void minimizing_hides_the_other_windows() {
        create_graphic_window(200, 100, 3, 0);
        QVERIFY(graphic_windows[3].open);
        QWidget* g = platform::top_level_widget(graphic_windows[3].window);
        QVERIFY(g->isVisible());
        window()->setWindowState(Qt::WindowMinimized);
        // Checked without waiting: the other windows are hidden while the state change is being
        // handled.
        QVERIFY(!g->isVisible());
        QVERIFY(!input_line_window()->isVisible());
        window()->setWindowState(Qt::WindowNoState);
        QVERIFY(g->isVisible());
        QVERIFY(input_line_window()->isVisible());
        close_all_graphic_windows();
        // The slot's flag may clear only after more events, so this retries.
        QTRY_VERIFY(!graphic_windows[3].open);
    }

    void about_box() {
        on_next_box([](QMessageBox* box) {
            QCOMPARE(box->windowTitle(), QString("About VELK !"));
            QCOMPARE(box->text(), QString("   VELK for Windows\n        Ver.1.01"));
            QCOMPARE(box->icon(), QMessageBox::Information);
        });
        text_window_command(CMD_ABOUT);
    }

    void help_missing() {
        // No file exists at this path, which forces the message box in place of the viewer.
        reference_paths = {"/nonexistent/docs/reference.md"};
        // Set inside the box's check; without it the case would pass even if no box came up.
        bool shown = false;
        on_next_box([&shown](QMessageBox* box) {
            QVERIFY(box->text().contains("missing"));
            QVERIFY(box->text().contains("reference"));
            shown = true;
        });
        text_window_command(CMD_HELP);
        QVERIFY(shown);
    }

    void help_shows_the_reference() {
        QTemporaryDir docs;
        QFile f(docs.path() + "/reference.md");
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray body;
        // Filler that pushes the built-ins well below the first screen, so that jumping to one has
        // to scroll.
        for (int i = 0; i < 200; i++) body += "A line of text to scroll past.\n\n";
        f.write("# The language\n\nEvery value is a tagged half.\n\n## Values\n\n" + body +
                "## Built-ins\n\n### car\n\nThe first element.\n");
        f.close();
        // The paths are tried in turn: the first does not exist, so the second is shown.
        reference_paths = {"/nonexistent/reference.md", f.fileName().toStdString()};
        QWidget* help = open_help();
        QVERIFY(help);
        auto* viewer = help->findChild<QTextBrowser*>("HELP_TEXT");
        auto* contents = help->findChild<QTreeWidget*>("HELP_CONTENTS");
        QVERIFY(viewer && contents);
        QVERIFY(viewer->toPlainText().contains("Every value is a tagged half."));
        // The headings, nested by level, lead to their place in the text.
        QCOMPARE(contents->topLevelItemCount(), 1);
        QTreeWidgetItem* top = contents->topLevelItem(0);
        QCOMPARE(top->text(0), QString("The language"));
        // The two second-level headings sit under the title, and "car", one level deeper, sits
        // under the second of them.
        QCOMPARE(top->childCount(), 2);
        QTreeWidgetItem* builtins = top->child(1);
        QCOMPARE(builtins->text(0), QString("Built-ins"));
        QCOMPARE(builtins->child(0)->text(0), QString("car"));
        QCOMPARE(viewer->verticalScrollBar()->value(), 0);
        contents->setCurrentItem(builtins->child(0));
        // Setting the current item does not emit itemClicked, so the click is signalled by hand.
        emit contents->itemClicked(builtins->child(0), 0);
        // The cursor is on the heading itself, which shows that the jump did not merely scroll
        // near it.
        QCOMPARE(viewer->textCursor().block().text(), QString("car"));
        QVERIFY(viewer->verticalScrollBar()->value() > 0);
        help->close();
    }

    // Typing finds incrementally from the top; Enter on a built-in's name
    // jumps to its entry, otherwise to the next match, wrapping round.
    void help_search_finds_and_jumps() {
        QTemporaryDir docs;
        QFile f(docs.path() + "/reference.md");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "car" and "first" both occur in the opening paragraph and again further down, so a
        // search from the top and a jump to an entry end in different places.
        f.write(
            "# Built-ins\n\nSee plus and car below; car is first.\n\n### plus, +\n\nThe sum.\n\n"
            "### car\n\nThe first element.\n");
        f.close();
        reference_paths = {f.fileName().toStdString()};
        QWidget* help = open_help();
        QVERIFY(help);
        auto* viewer = help->findChild<QTextBrowser*>("HELP_TEXT");
        auto* search = help->findChild<QLineEdit*>("HELP_SEARCH");
        QVERIFY(viewer && search);
        // The first "first" is followed by a full stop, so the later letters have to move the
        // match on to the last paragraph.
        QTest::keyClicks(search, "first e");
        QCOMPARE(viewer->textCursor().selectedText(), QString("first e"));
        QCOMPARE(viewer->textCursor().block().text(), QString("The first element."));
        search->clear();
        QTest::keyClicks(search, "car");
        // Typing alone stops at the first occurrence, in running text; Enter then jumps to the
        // entry.
        QCOMPARE(viewer->textCursor().block().text(), QString("See plus and car below; car is first."));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(viewer->textCursor().block().text(), QString("car"));
        search->clear();
        // The heading "plus, +" carries two names, and the second has to lead to it as well.
        QTest::keyClicks(search, "+");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(viewer->textCursor().block().text(), QString("plus, +"));
        // Not a name: Enter goes to the next match, then back to the first.
        search->clear();
        QTest::keyClicks(search, "first");
        int first = viewer->textCursor().position();
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(viewer->textCursor().position() > first);
        // There are two matches, so the second Enter wraps round to where the search began.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(viewer->textCursor().position(), first);
        // Text that is nowhere leaves the view where it was.
        QTest::keyClicks(search, "zzz");
        // The field now holds "firstzzz", which matches nothing, so the cursor stays on the
        // earlier match.
        QCOMPARE(viewer->textCursor().position(), first);
        help->close();
    }

    void load_lines_are_composed_safely() {
        QCOMPARE(compose_load_line("/home/u/", "a.vk"), std::string("(load \"/home/u/a.vk\")"));
        // A quote in the path would end the string early and a backslash would start an escape, so
        // neither is composed and the result is empty.
        QCOMPARE(compose_load_line("/home/u\"x/", "a.vk"), std::string());
        QCOMPARE(compose_load_line("/home/u\\/", "a.vk"), std::string());
        // The form would take 7 + 252 + 4 + 2 = 265 bytes, over the 253 a line can hold. It is
        // refused rather than cut, as a cut form would be incomplete.
        QCOMPARE(compose_load_line("/" + std::string(250, 'd') + "/", "a.vk"), std::string());
    }

    // Open File while a line is awaited: the composed load form is the line.
    void open_file_feeds_the_load_form() {
        QTemporaryDir dir;
        QFile f(dir.path() + "/hello.vk");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        std::string root = QDir(dir.path()).canonicalPath().toStdString();
        char before[PATH_MAX];
        QVERIFY(getcwd(before, sizeof before));
        last_dir = root + "/";
        last_file.clear();
        read_line_while([] {
            // Two loops are nested here: the outer timer fires in the read, this one in the dialog
            // that the command below opens and waits for.
            QTimer::singleShot(0, [] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                auto* name = dialog->findChild<QLineEdit*>("name");
                QTest::keyClicks(name, "hello");
                QTest::keyClick(name, Qt::Key_Return);
            });
            text_window_command(CMD_OPEN_FILE);
        });
        std::string expected = "(load \"" + root + "/hello.vk\")";
        // The chosen file ends the waiting read as if its load form had been typed, echo included.
        QCOMPARE(std::string(line_buffer), expected);
        QCOMPARE(last_written_line(), expected);
        QCOMPARE(last_dir, root + "/");
        QCOMPARE(last_file, std::string("hello.vk"));
        char after[PATH_MAX];
        QVERIFY(getcwd(after, sizeof after));
        // The dialog may have moved the working directory; the user must find it unchanged.
        QCOMPARE(std::string(after), std::string(before));

        // When no line is awaited the line buffer is left alone.
        std::strcpy(line_buffer, "(being read)");
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The file chosen before is offered again, so Return alone chooses it.
            QCOMPARE(dialog->findChild<QLineEdit*>("name")->text(), QString("hello.vk"));
            QTest::keyClick(dialog->findChild<QLineEdit*>("name"), Qt::Key_Return);
        });
        text_window_command(CMD_OPEN_FILE);
        // The interpreter may still be working through this buffer, so a choice made now must not
        // overwrite it.
        QCOMPARE(std::string(line_buffer), std::string("(being read)"));
    }

    // Last: the input line closes for good.
    void closing_the_input_line_reads_bye() {
        // Cleared first, so that the check below proves that closing set it.
        fatal_flag = false;
        int line = transcript.cur_line, col = transcript.cur_col;
        read_line_while([] { input_line_window()->close(); });
        // The close answers the waiting read with "(bye)", so the reader gets a normal line to end
        // on.
        QCOMPARE(std::string(line_buffer), std::string("(bye)"));
        QVERIFY(fatal_flag);
        // This line was not typed, so nothing is echoed and the cursor has not moved.
        QCOMPARE(transcript.cur_line, line);
        QCOMPARE(transcript.cur_col, col);
        // Later reads find the console closed at once.
        std::strcpy(line_buffer, "");
        // No keys are queued and the buffer was emptied, so "(bye)" has to come from this read,
        // without waiting.
        run_input_line();
        QCOMPARE(std::string(line_buffer), std::string("(bye)"));
    }
};

QTEST_MAIN(WindowedTextWindow)
#include "windowed_textwindow.moc"
