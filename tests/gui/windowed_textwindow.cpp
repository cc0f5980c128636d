// The text window and its input line, without the interpreter: window
// properties, the scroll bar, painting, the menu commands, typed lines and
// the focus.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTimer>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "core/console.h"
#include "core/storage.h"
#include "graphics/gwin.h"
#include "platform/window.h"
#include "ui/frame.h"
#include "ui/inputline.h"
#include "ui/loaddialog.h"
#include "ui/textwindow.h"
#include "ui/transcript.h"

using namespace velk;

namespace {

// Runs `act` once the input line waits for a line, then waits with it.
void read_line_while(std::function<void()> act) {
    QTimer::singleShot(0, act);
    run_input_line();
}

QLineEdit* field() { return input_line_field(); }

void write_numbered_lines(int n) {
    for (int i = 0; i < n; i++) transcript_write(transcript, (std::to_string(i) + "\n").c_str());
    sync_text_window(true);
}

// Closes the next modal box after checking it, from inside its own loop.
void on_next_box(std::function<void(QMessageBox*)> check) {
    QTimer::singleShot(0, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        check(box);
        box->done(0);
    });
}

bool band_has_ink(const QImage& image, int top) {
    for (int y = top; y < top + VIEW_LINE_PITCH && y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

std::string last_written_line() { return transcript.text_lines[transcript.cur_line - 1]; }

}  // namespace

class WindowedTextWindow : public QObject {
    Q_OBJECT

    QMainWindow* window() { return qobject_cast<QMainWindow*>(text_window()); }

private slots:
    void initTestCase() {
        clear_graphic_windows();
        QApplication::setWindowIcon(velk_icon());
        create_text_window();
        use_windowed_console();
        QVERIFY(text_window_open);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    void window_properties() {
        QMainWindow* w = window();
        QCOMPARE(w->windowTitle(), QString("Text Window"));
        QCOMPARE(w->size(), QSize(640, 336));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(text_scroll_bar()->minimum(), 0);
        QCOMPARE(text_scroll_bar()->maximum(), 100);
        QVERIFY(text_view()->height() >= VIEW_LINES * VIEW_LINE_PITCH);
        QVERIFY(!w->windowIcon().isNull());
    }

    void menus() {
        QStringList seen;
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
        QTRY_COMPARE(line->pos(), QPoint(window()->frameGeometry().left(), window()->frameGeometry().bottom() + 1));
        QCOMPARE(line->width(), window()->frameGeometry().width());
    }

    void typed_line_is_echoed() {
        int before = transcript.cur_line;
        read_line_while([] {
            QTest::keyClicks(field(), "(plus 1 2)");
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(std::string(line_buffer), std::string("(plus 1 2)"));
        QCOMPARE(transcript.cur_line, before + 1);
        QCOMPARE(last_written_line(), std::string("(plus 1 2)"));
        QVERIFY(field()->text().isEmpty());
        QVERIFY(!input_dialog_open);
    }

    void empty_line() {
        read_line_while([] { QTest::keyClick(field(), Qt::Key_Return); });
        QCOMPARE(std::string(line_buffer), std::string());
        QCOMPARE(last_written_line(), std::string());
    }

    void long_lines_are_cut_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("bytes");
        QTest::newRow("300 ASCII characters") << QString(300, 'a') << 253;
        // Two-byte characters from byte 2 on: the cut may not split one.
        QTest::newRow("300 bytes of UTF-8") << "t " + QString(149, QChar(0xE9)) << 252;
    }
    void long_lines_are_cut() {
        QFETCH(QString, typed);
        QFETCH(int, bytes);
        read_line_while([typed] {
            field()->setText(typed);
            QTest::keyClick(field(), Qt::Key_Return);
        });
        QCOMPARE(int(std::strlen(line_buffer)), bytes);
        QCOMPARE(QString::fromUtf8(line_buffer), typed.toUtf8().left(bytes));
    }

    void escape_does_nothing() {
        int line = transcript.cur_line, col = transcript.cur_col;
        read_line_while([line, col] {
            QTest::keyClicks(field(), "x");
            QTest::keyClick(field(), Qt::Key_Escape);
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
        for (const char* line : {"(first)", "(second)", ""}) {
            QTest::keyClicks(field(), line);
            QTest::keyClick(field(), Qt::Key_Return);
            QCOMPARE(field()->text(), QString());
        }
        for (const char* line : {"(first)", "(second)", ""}) {
            run_input_line();
            QCOMPARE(std::string(line_buffer), std::string(line));
            QCOMPARE(last_written_line(), std::string(line));
        }
        read_line_while([] { QTest::keyClicks(field(), "(third)"); QTest::keyClick(field(), Qt::Key_Return); });
        QCOMPARE(std::string(line_buffer), std::string("(third)"));
    }

    // Keys typed into the text window, and its activation, lead to the
    // input line.
    void focus_goes_to_the_input_line() {
        QTest::keyClicks(window(), "ab");
        QCOMPARE(field()->text(), QString("ab"));
        field()->clear();
        window()->activateWindow();
        QTRY_VERIFY(QApplication::focusWidget() == field());
    }

    void painting_shows_18_lines() {
        for (int i = 0; i < 30; i++) transcript_write(transcript, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n");
        transcript_write(transcript, "MMMM");
        sync_text_window(true);
        QImage shot = text_view()->grab().toImage();
        for (int i = 0; i < VIEW_LINES; i++) QVERIFY2(band_has_ink(shot, i * VIEW_LINE_PITCH), qPrintable(QString::number(i)));
        QVERIFY(!band_has_ink(shot, VIEW_LINES * VIEW_LINE_PITCH));
        // 78 columns fit in the view.
        int right = 0;
        for (int x = 0; x < shot.width(); x++)
            if (qGray(shot.pixel(x, 8)) < 128) right = x;
        QVERIFY(right > shot.width() / 2);
        QVERIFY(right < shot.width() - 2);
        transcript_write(transcript, "\n");
    }

    void scroll_bar_requests() {
        transcript_reset(transcript);
        write_numbered_lines(117);
        QScrollBar* bar = text_scroll_bar();
        QCOMPARE(bar->value(), 100);
        QCOMPARE(transcript.top_line, 100);
        bar->setSliderPosition(50);
        QCOMPARE(transcript.top_line, 50);
        QCOMPARE(bar->value(), 50);
        QCOMPARE(std::string(transcript_view_line(transcript, 0)), std::string("50"));
        QCOMPARE(std::string(transcript_view_line(transcript, 17)), std::string("67"));
        transcript.top_line = 99;
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(transcript.top_line, 100);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(transcript.top_line, 100);
        QCOMPARE(bar->value(), 100);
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
        QVERIFY(!g->isVisible());
        QVERIFY(!input_line_window()->isVisible());
        window()->setWindowState(Qt::WindowNoState);
        QVERIFY(g->isVisible());
        QVERIFY(input_line_window()->isVisible());
        close_all_graphic_windows();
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
        reference_paths = {"/nonexistent/docs/reference.md"};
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
        for (int i = 0; i < 200; i++) body += "A line of text to scroll past.\n\n";
        f.write("# The language\n\nEvery value is a tagged half.\n\n## Values\n\n" + body +
                "## Built-ins\n\n### car\n\nThe first element.\n");
        f.close();
        reference_paths = {"/nonexistent/reference.md", f.fileName().toStdString()};
        text_window_command(CMD_HELP);
        QWidget* help = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "HELP" && w->isVisible()) help = w;
        QVERIFY(help);
        auto* viewer = help->findChild<QTextBrowser*>("HELP_TEXT");
        auto* contents = help->findChild<QTreeWidget*>("HELP_CONTENTS");
        QVERIFY(viewer && contents);
        QVERIFY(viewer->toPlainText().contains("Every value is a tagged half."));
        // The headings, nested by level, lead to their place in the text.
        QCOMPARE(contents->topLevelItemCount(), 1);
        QTreeWidgetItem* top = contents->topLevelItem(0);
        QCOMPARE(top->text(0), QString("The language"));
        QCOMPARE(top->childCount(), 2);
        QTreeWidgetItem* builtins = top->child(1);
        QCOMPARE(builtins->text(0), QString("Built-ins"));
        QCOMPARE(builtins->child(0)->text(0), QString("car"));
        QCOMPARE(viewer->verticalScrollBar()->value(), 0);
        contents->setCurrentItem(builtins->child(0));
        emit contents->itemClicked(builtins->child(0), 0);
        QCOMPARE(viewer->textCursor().block().text(), QString("car"));
        QVERIFY(viewer->verticalScrollBar()->value() > 0);
        help->close();
    }

    void load_lines_are_composed_safely() {
        QCOMPARE(compose_load_line("/home/u/", "a.vk"), std::string("(load \"/home/u/a.vk\")"));
        QCOMPARE(compose_load_line("/home/u\"x/", "a.vk"), std::string());
        QCOMPARE(compose_load_line("/home/u\\/", "a.vk"), std::string());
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
        QCOMPARE(std::string(line_buffer), expected);
        QCOMPARE(last_written_line(), expected);
        QCOMPARE(last_dir, root + "/");
        QCOMPARE(last_file, std::string("hello.vk"));
        char after[PATH_MAX];
        QVERIFY(getcwd(after, sizeof after));
        QCOMPARE(std::string(after), std::string(before));

        // When no line is awaited the line buffer is left alone.
        std::strcpy(line_buffer, "(being read)");
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLineEdit*>("name")->text(), QString("hello.vk"));
            QTest::keyClick(dialog->findChild<QLineEdit*>("name"), Qt::Key_Return);
        });
        text_window_command(CMD_OPEN_FILE);
        QCOMPARE(std::string(line_buffer), std::string("(being read)"));
    }

    // Last: the input line closes for good.
    void closing_the_input_line_reads_bye() {
        fatal_flag = false;
        int line = transcript.cur_line, col = transcript.cur_col;
        read_line_while([] { input_line_window()->close(); });
        QCOMPARE(std::string(line_buffer), std::string("(bye)"));
        QVERIFY(fatal_flag);
        QCOMPARE(transcript.cur_line, line);
        QCOMPARE(transcript.cur_col, col);
        // Later reads find the console closed at once.
        std::strcpy(line_buffer, "");
        run_input_line();
        QCOMPARE(std::string(line_buffer), std::string("(bye)"));
    }
};

QTEST_MAIN(WindowedTextWindow)
#include "windowed_textwindow.moc"
