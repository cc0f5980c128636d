// A whole windowed session: start-up, typed lines and their values, Open
// File, and one way of ending it (SESSION_ENDING), after which the input
// line, the text window and the graphic windows close in that order.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/storage.h"
#include "graphics/gwin.h"
#include "platform/qt.h"
#include "session/toplevel.h"
#include "ui/text/transcript.h"
#include "ui/windowed/frame.h"
#include "ui/windowed/inputline.h"
#include "ui/windowed/loaddialog.h"
#include "ui/windowed/textwindow.h"

using namespace velk;

namespace {

// Runs a windowed session from start to end inside run_windowed. A repeating timer performs the
// next step whenever the reader waits for a line and no modal window is up; the steps compare the
// transcript so far and type what comes next, and the last one ends the session in the way
// SESSION_ENDING selects. CloseLog watches the application from that step on, so that the order in
// which the windows went away can be compared once run_windowed has returned.
enum Ending { typed_bye, close_input, close_text, exit_command };

// Counts from the start of the stored transcript, not from the first row in view, and returns a
// copy.
std::string line(int i) { return transcript.text_lines[i]; }

void type_line(const char* text) {
    // The events are sent straight to the field, so it need not have the focus.
    QTest::keyClicks(input_line_field(), text);
    QTest::keyClick(input_line_field(), Qt::Key_Return);
}

// Records every window as it goes off the screen, in order.
class CloseLog : public QObject {
public:
    // Ordered by first hiding. The pointers serve for comparison, and the titles are noted at the
    // same moment, while the windows still exist.
    std::vector<QObject*> seen;
    QStringList titles;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide) {
            auto* w = qobject_cast<QWidget*>(o);
            // Child widgets get Hide events along with their window, so isWindow filters them out,
            // and the search keeps a window hidden twice from being logged twice.
            if (w && w->isWindow() && std::find(seen.begin(), seen.end(), o) == seen.end()) {
                seen.push_back(o);
                titles << w->windowTitle();
            }
        }
        // False lets the event go on to its receiver; the log must not alter the closing it
        // watches.
        return false;
    }
};

}  // namespace

class WindowedSession : public QObject {
    Q_OBJECT
private slots:
    void session() {
        QTemporaryDir dir;
        QFile f(dir.path() + "/hello.vk");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("(plus 40 2)\n");
        f.close();
        std::string root = QDir(dir.path()).canonicalPath().toStdString();
        std::string load_line = "0>>(load \"" + root + "/hello.vk\")";
        // Makes Open File start in the scratch directory, where "hello" finds hello.vk.
        last_dir = root + "/";

        CloseLog log;
        QObject* g1 = nullptr;
        QObject* g4 = nullptr;
        // Each step runs when the reader next waits for a line.
        std::vector<std::function<void()>> steps = {
            [] {
                // Four start-up lines of 34 characters come first, so the first prompt is at index
                // 4 and the later indexes count on from there.
                for (int i = 0; i < 4; i++) QCOMPARE(line(i).size(), size_t(34));
                QCOMPARE(line(4), std::string("0>>"));
                QVERIFY(text_window()->isVisible());
                QVERIFY(input_line_window()->isVisible());
                type_line("(plus 1 2)");
            },
            [] {
                QCOMPARE(line(4), std::string("0>>(plus 1 2)"));
                QCOMPARE(line(5), std::string("3"));
                QCOMPARE(line(6), std::string("0>>"));
                // Open File blocks in the dialog's own loop, so the keys for it are queued before
                // the command is given.
                QTimer::singleShot(0, [] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    QVERIFY(dialog);
                    QLineEdit* name = dialog->findChild<QLineEdit*>("name");
                    QTest::keyClicks(name, "hello");
                    QTest::keyClick(name, Qt::Key_Return);
                });
                text_window_command(CMD_OPEN_FILE);
            },
            [load_line, &g1, &g4] {
                QCOMPARE(line(6), load_line);
                QCOMPARE(line(7), std::string("42"));
                QCOMPARE(line(8), std::string("t"));
                QCOMPARE(line(9), std::string("0>>"));
                // Two graphic windows, to be closed after the text window.
                create_graphic_window(120, 80, 4, 0);
                // Created after number 4, so that closing in number order differs from closing in
                // the order of creation.
                create_graphic_window(120, 80, 1, 0);
                g1 = platform::top_level_widget(graphic_windows[1].window);
                g4 = platform::top_level_widget(graphic_windows[4].window);
                type_line("(print 'graphics)");
            },
            [root] {
                QCOMPARE(line(9), std::string("0>>(print 'graphics)"));
                // A file left open: closing the session must not lose it.
                type_line(("(fwrites (openw \"" + root + "/kept.txt\") \"written\")").c_str());
            },
            [&log] {
                // cur_line is the new prompt, so the value just printed is on the line before it.
                QCOMPARE(line(transcript.cur_line - 1), std::string("written"));
                // Installed this late so that the load dialog, hidden in an earlier step, stays
                // out of the log.
                qApp->installEventFilter(&log);
                switch (SESSION_ENDING) {
                case typed_bye: type_line("(bye)"); break;
                case close_input: input_line_window()->close(); break;
                case close_text: text_window()->close(); break;
                case exit_command: text_window_command(CMD_EXIT); break;
                }
            },
        };
        size_t next = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            // The timer also fires inside the load dialog's loop and between reads; a step run
            // then would type into a console that is not reading.
            if (!input_dialog_open || QApplication::activeModalWidget()) return;
            if (next < steps.size()) {
                // The index moves on before the call, because a step can run an event loop in
                // which this timer fires again.
                steps[next++]();
            } else {
                QFAIL("the session did not end");
                input_line_window()->close();
            }
        });
        driver.start(5);

        TopLevelOptions options;
        // Blocks until the session is over, so the checks below see the final state.
        QCOMPARE(run_windowed(&options), 0);
        qApp->removeEventFilter(&log);
        QFile kept(QString::fromStdString(root + "/kept.txt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // No typed line closed this file, so its content shows that ending the session wrote it
        // out.
        QCOMPARE(kept.readAll(), QByteArray("written"));
        QCOMPARE(next, steps.size());
        QVERIFY(fatal_flag);
        QVERIFY(!text_window_open);
        QVERIFY(!text_window()->isVisible());
        QVERIFY(!input_line_window()->isVisible());
        // The open flags may drop a little later, so this keeps handling events while it waits.
        QTRY_VERIFY(!graphic_windows[1].open && !graphic_windows[4].open);
        QCOMPARE(log.titles, QStringList({"Input", "Text Window", "Graphic Window", "Graphic Window"}));
        // Graphic windows in number order: 1 before 4.
        QCOMPARE(log.seen[2], g1);
        QCOMPARE(log.seen[3], g4);

        // Nothing is printed after the end: the last line is the last read.
        int last = transcript.cur_line;
        // The typed (bye) is echoed with a line break, leaving an empty last line. The other
        // endings echo nothing, so the bare prompt stays last.
        if (SESSION_ENDING == typed_bye) {
            QCOMPARE(line(last), std::string(""));
            QCOMPARE(line(last - 1), std::string("0>>(bye)"));
        } else {
            QCOMPARE(line(last), std::string("0>>"));
        }
    }
};

QTEST_MAIN(WindowedSession)
#include "windowed_session.moc"
