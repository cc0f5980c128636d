/*
 * Draws the shared `transcript` in a fixed-size window of character cells and connects it to the
 * menus, the scroll bar, the help viewer and the separate input line below. The widgets keep no
 * text of their own: mouse, wheel and scroll bar change `transcript`, and the view is then
 * repainted from it, while sync_text_window copies the thumb and the busy state to the bar and the
 * menus. create_text_window has to come first, because `window` is null until then. Menu actions
 * meet in text_window_command; Open File composes a load expression in line_buffer and hands it to
 * the read waiting in the input line.
 */
#include "ui/windowed/textwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/storage.h"
#include "graphics/gwin.h"
#include "platform/qt.h"
#include "ui/reference_file.h"
#include "ui/text/columns.h"
#include "ui/text/transcript.h"
#include "ui/windowed/busy.h"
#include "ui/windowed/inputline.h"
#include "ui/windowed/loaddialog.h"

namespace velk {

// Set by create_text_window and cleared when the window closes. `window` stays non-null after a
// close, so only this flag tells whether the window is open.
bool text_window_open = false;
// Tried in order, the first existing file winning. The list is filled with defaults at the first
// Help only if it is still empty, so paths set earlier are kept.
std::vector<std::string> reference_paths;

namespace {

// The largest size of a fixed-pitch face with Japanese whose 78 columns
// fit the view and whose lines fit the 16-pixel pitch. Every character is
// placed at its column, so a fallback face cannot make the columns drift.
QFont transcript_font(int view_width) {
    QFont font;
    font.setFamilies({"IPAGothic", "IPAゴシック", "DejaVu Sans Mono"});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // Tries 14 pixels down to 7. For a view 624 pixels wide, 78 columns need a cell of at most 8
    // pixels. If no size passes both tests, the font leaves the loop at 7 pixels.
    for (int size = 14; size > 6; size--) {
        font.setPixelSize(size);
        QFontMetrics m(font);
        if (m.height() <= VIEW_LINE_PITCH && m.horizontalAdvance(QString(TRANSCRIPT_WIDTH, 'M')) <= view_width) break;
    }
    return font;
}

// At least 1, because cell_at divides by this width.
int cell_width_of(const QFont& font) { return std::max(1, QFontMetrics(font).horizontalAdvance('M')); }

// Draws view line `row` character by character at its display columns.
void paint_line(QPainter& p, int row, int cell, int baseline) {
    const char* bytes = transcript_view_line(transcript, row);
    std::size_t length = std::strlen(bytes);
    int y = VIEW_LINE_PITCH * row;
    // Decoded in the line's own encoding: one character of a Shift-JIS
    // line may look like the start of a UTF-8 one.
    bool utf8 = shown_as_utf8(bytes, length);
    for (const LineChar& c : split_line(bytes, length)) {
        auto n = static_cast<std::size_t>(c.length);
        QString text =
            utf8 ? platform::decode_bytes(bytes + c.offset, n) : platform::decode_shift_jis(bytes + c.offset, n);
        // With 8-pixel cells, a double-width character at column 5 starts at x = 40 and covers 16
        // pixels. The position comes from the column and not from the widths drawn so far.
        int x = c.column * cell;
        int w = std::max(c.width, 1) * cell;
        // The test uses the character's first column, so a double-width character is highlighted
        // whole or not at all.
        if (transcript_selected(transcript, row, c.column)) {
            p.fillRect(x, y, w, VIEW_LINE_PITCH, QColor(0, 0, 128));
            p.setPen(Qt::white);
        } else {
            p.setPen(Qt::black);
        }
        // A zero-width character is not drawn, though when selected it still fills one cell,
        // through the std::max above.
        if (c.width > 0) p.drawText(x, y + baseline, text);
    }
}

// The surface for painting and for mouse selection. It turns points into rows and columns and
// leaves the selection itself to the transcript functions.
class TextView : public QWidget {
public:
    explicit TextView(QWidget* parent) : QWidget(parent) {
        setObjectName("view");
        // Qt no longer erases the background, so paint_transcript must cover the whole rectangle;
        // it does so with its white fill.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A click here must not take the keyboard focus, since typing belongs to the input line.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::IBeamCursor);
    }

    // The view line and the display column nearest a point.
    static void cell_at(QPoint at, int& row, int& column) {
        // Division truncates towards zero, so y = -5 would give row 0; the explicit -1 keeps a
        // point above the view distinct. There is no upper limit here: a point below the last line
        // gives a row past it.
        row = at.y() < 0 ? -1 : at.y() / VIEW_LINE_PITCH;
        int cell = transcript_cell_width();
        // Rounds to the nearest cell edge: with 8-pixel cells, x = 11 gives column 1 and x = 12
        // gives column 2.
        column = at.x() < 0 ? 0 : (at.x() + cell / 2) / cell;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_transcript(p, width(), height());
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        int row, column;
        cell_at(event->position().toPoint(), row, column);
        transcript_select_start(transcript, row, column);
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Qt keeps sending moves to the widget where the button went down, so a drag can leave the
        // view and bring negative or too large coordinates to cell_at.
        if (!(event->buttons() & Qt::LeftButton)) return;
        int row, column;
        cell_at(event->position().toPoint(), row, column);
        transcript_select_to(transcript, row, column);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // As on X: what is selected can be pasted with the middle button.
        if (transcript_has_selection(transcript) && QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(transcript_selection_text(), QClipboard::Selection);
        // The activation handler in TextWindow does nothing while a mouse button is down, so after
        // a click in the view the focus is handed over here, at the release.
        focus_input_line();
    }

    // A wheel notch is a line request, as on the scroll bar's arrows.
    void wheelEvent(QWheelEvent* event) override {
        int dy = event->angleDelta().y();
        if (dy == 0) return;
        // Only the sign of the delta counts: 120 and 240 in one event both scroll one line.
        transcript_scroll(transcript, dy > 0 ? SCROLL_LINE_UP : SCROLL_LINE_DOWN, 0);
        sync_text_window(false);
        event->accept();
    }
};

// The main window around the view. It also leads the windows that belong to it: the input line
// follows its moves, and the graphic windows are hidden and shown with it.
class TextWindow : public QMainWindow {
public:
    TextWindow()
        : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
        setObjectName("TWIN");
        setWindowTitle("Text Window");
        // File has to be added before Help: console_key opens the menus by index, 0 for File and 1
        // for Help.
        QMenu* file = menuBar()->addMenu("File(&F)");
        open_action = add_command(file, "Open File(&O)", CMD_OPEN_FILE);
        stop_action = add_command(file, "Stop(&S)", CMD_STOP);
        stop_action->setEnabled(false);
        file->addSeparator();
        add_command(file, "Exit(&X)", CMD_EXIT);
        QMenu* help = menuBar()->addMenu("Help(&H)");
        add_command(help, "Help(&H)", CMD_HELP);
        help->addSeparator();
        add_command(help, "About(&A)", CMD_ABOUT);

        auto* central = new QWidget(this);
        auto* row = new QHBoxLayout(central);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        view = new TextView(central);
        bar = new QScrollBar(Qt::Vertical, central);
        bar->setObjectName("scroll");
        // The range is fixed, whatever the length of the transcript; `transcript.thumb` is a
        // position on this scale.
        bar->setRange(0, SCROLL_RANGE);
        bar->setPageStep(10);
        row->addWidget(view, 1);
        row->addWidget(bar);
        setCentralWidget(central);
        setFixedSize(TEXT_WINDOW_WIDTH, TEXT_WINDOW_HEIGHT);

        // Qt emits actionTriggered after moving the slider position but before changing the bar's
        // value, so the handler can still replace the position.
        QObject::connect(bar, &QScrollBar::actionTriggered, this, [this](int action) {
            int request = SCROLL_THUMB_END;
            int position = bar->sliderPosition();
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: request = SCROLL_LINE_UP; break;
            case QAbstractSlider::SliderSingleStepAdd: request = SCROLL_LINE_DOWN; break;
            case QAbstractSlider::SliderPageStepSub: request = SCROLL_PAGE_UP; break;
            case QAbstractSlider::SliderPageStepAdd: request = SCROLL_PAGE_DOWN; break;
            case QAbstractSlider::SliderMove: request = SCROLL_THUMB_TRACK; break;
            // The bar's "Top" and "Bottom" are drags to either end.
            case QAbstractSlider::SliderToMinimum:
                request = SCROLL_THUMB_TRACK;
                position = 0;
                break;
            case QAbstractSlider::SliderToMaximum:
                request = SCROLL_THUMB_TRACK;
                position = SCROLL_RANGE;
                break;
            default: break;
            }
            transcript_scroll(transcript, request, position);
            // Qt takes the value from this position once the handler returns, so the transcript's
            // thumb wins over the step Qt had computed.
            bar->setSliderPosition(transcript.thumb);
            view->update();
        });
        // setValue does not emit actionTriggered, so lining the bar up after a drag sends no
        // further scroll request.
        QObject::connect(bar, &QScrollBar::sliderReleased, this, [this] { bar->setValue(transcript.thumb); });
    }

    TextView* view;
    QScrollBar* bar;
    QAction* open_action;
    QAction* stop_action;

protected:
    void moveEvent(QMoveEvent* event) override {
        QMainWindow::moveEvent(event);
        // The input line is a top-level window of its own and would otherwise stay behind.
        place_input_line();
    }

    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) {
            // The input line and the graphic windows go and come back with
            // the text window.
            bool minimized = isMinimized();
            show_input_line(!minimized);
            for (GraphicWindow& g : graphic_windows) {
                // Entries that are closed or have no window are skipped, so restoring the text
                // window does not bring them back.
                if (!g.open || !g.window) continue;
                QWidget* w = platform::top_level_widget(g.window);
                if (minimized)
                    w->hide();
                else if (!w->isVisible())
                    w->show();
            }
        } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
            // Typing after a click on the text window goes to the input
            // line; a menu opened by the click keeps the focus.
            QTimer::singleShot(0, [] {
                if (!QApplication::activePopupWidget() && QApplication::mouseButtons() == Qt::NoButton &&
                    !QApplication::activeModalWidget())
                    focus_input_line();
            });
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        // The console's keys are taken first, so that scrolling or stopping also works from this
        // window; other keys are passed on to the field as if typed there.
        if (console_key(event)) return;
        if (QLineEdit* field = input_line_field()) {
            focus_input_line();
            QApplication::sendEvent(field, event);
            return;
        }
        QMainWindow::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        // This ends a pending read. The input line's own close handler sets fatal_flag only when
        // no read was waiting, so it is set below for both cases.
        close_input_line();
        text_window_open = false;
        fatal_flag = true;
        event->accept();
    }

private:
    QAction* add_command(QMenu* menu, const char* text, int command) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        // `command` is captured by value because the action fires long after add_command has
        // returned.
        QObject::connect(action, &QAction::triggered, this, [command] { text_window_command(command); });
        return action;
    }
};

// Null until create_text_window. Closing hides the window without deleting it, so the accessors
// below keep returning the same widgets.
TextWindow* window = nullptr;

// The help viewer: the reference rendered, beside a tree of its headings
// that scrolls the text to the heading chosen, under a search field.
class HelpViewer : public QWidget {
public:
    HelpViewer() {
        setObjectName("HELP");
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle("VELK Help");
        resize(900, 600);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        search = new QLineEdit(this);
        search->setObjectName("HELP_SEARCH");
        search->setPlaceholderText("Find in the text, or a built-in's name and Enter");
        search->setClearButtonEnabled(true);
        layout->addWidget(search);
        QObject::connect(search, &QLineEdit::textEdited, this, [this](const QString& t) { find(t, false); });
        QObject::connect(search, &QLineEdit::returnPressed, this, [this] { find(search->text(), true); });
        auto* splitter = new QSplitter(this);
        contents = new QTreeWidget(splitter);
        contents->setObjectName("HELP_CONTENTS");
        contents->setHeaderHidden(true);
        text = new QTextBrowser(splitter);
        text->setObjectName("HELP_TEXT");
        splitter->setStretchFactor(1, 3);
        splitter->setSizes({240, 660});
        layout->addWidget(splitter);
        QObject::connect(contents, &QTreeWidget::itemClicked, this,
                         [this](QTreeWidgetItem* item) { show_heading(item->data(0, Qt::UserRole).toInt()); });
        // Activation covers choosing a heading from the keyboard. If a double click brings both
        // signals, the second jump goes to the same place.
        QObject::connect(contents, &QTreeWidget::itemActivated, this,
                         [this](QTreeWidgetItem* item) { show_heading(item->data(0, Qt::UserRole).toInt()); });
    }

    void show_markdown(const QString& markdown) {
        text->setMarkdown(markdown);
        contents->clear();
        // The latest heading at each level, indexed by level; slot 0 stays unused.
        QTreeWidgetItem* parents[4] = {nullptr, nullptr, nullptr, nullptr};
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
            int level = b.blockFormat().headingLevel();
            // Body text has level 0. Headings deeper than 3 appear in the text but not in the
            // tree.
            if (level < 1 || level > 3) continue;
            QTreeWidgetItem* parent = nullptr;
            // Looks for the nearest shallower heading. For levels 1, 3, 2, 3 the first 3 hangs
            // under the 1, as there is no 2 yet, and the last one under the 2.
            for (int up = level - 1; up >= 1 && !parent; up--) parent = parents[up];
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents);
            item->setText(0, b.text());
            // A character position in this document. It stays usable because the text and the tree
            // are always rebuilt together.
            item->setData(0, Qt::UserRole, b.position());
            parents[level] = item;
            // Forgets deeper headings of the previous section; otherwise a level 3 right after a
            // new level 1 would land under the old level 2.
            for (int below = level + 1; below <= 3; below++) parents[below] = nullptr;
        }
        contents->expandToDepth(0);
    }

    // Incremental find: each edit searches again from the top, so the
    // match shown is the first one of the text typed so far. Enter jumps to
    // the entry of the built-in of that name when there is one, else to the
    // next match, wrapping round at the end.
    void find(const QString& what, bool next) {
        if (what.isEmpty()) return;
        if (next) {
            // Names must match exactly, case included, whereas the text search below ignores case.
            // The first matching level 3 heading wins.
            for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next())
                if (b.blockFormat().headingLevel() == 3 && names_in(b.text()).contains(what)) {
                    show_heading(b.position());
                    return;
                }
        }
        QTextCursor from(text->document());
        // The last match is still selected in this cursor, and Qt searches on from the end of a
        // selection, so repeated Enter moves forward.
        if (next) from = text->textCursor();
        QTextCursor found = text->document()->find(what, from);
        if (found.isNull() && next) found = text->document()->find(what, QTextCursor(text->document()));
        // With no match, the earlier selection and the scroll position stay as they were.
        if (found.isNull()) return;
        text->setTextCursor(found);
        text->ensureCursorVisible();
    }

    static QStringList names_in(const QString& heading) {
        QStringList names;
        for (const std::string& name : heading_names(heading.toStdString())) names << QString::fromStdString(name);
        return names;
    }

    // Puts the heading that starts at `position` at the top of the text.
    void show_heading(int position) {
        QTextCursor cursor(text->document());
        cursor.setPosition(position);
        // The next Enter in the search field continues from this heading. Setting the cursor may
        // also scroll the text, so the scroll bar is set after it.
        text->setTextCursor(cursor);
        QRectF where = text->document()->documentLayout()->blockBoundingRect(cursor.block());
        // The block's top is in document pixels, the unit of the scroll bar. The bar limits the
        // value, so a heading near the end may stop below the top edge.
        text->verticalScrollBar()->setValue(static_cast<int>(where.top()));
    }

    QLineEdit* search;
    QTreeWidget* contents;
    QTextBrowser* text;
};

// The viewer deletes itself when closed, and QPointer then becomes null, so show_help knows to
// build a new one.
QPointer<HelpViewer> help_viewer;

std::string find_reference() {
    for (const std::string& path : reference_paths)
        if (QFileInfo(QString::fromStdString(path)).isFile()) return path;
    return std::string();
}

void default_reference_paths() {
    if (reference_paths.empty()) reference_paths = reference_candidates();
}

void show_help() {
    default_reference_paths();
    std::string path = find_reference();
    QFile file(QString::fromStdString(path));
    // A file that exists but cannot be opened gets the same message as one that was not found.
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        QMessageBox box(QMessageBox::Warning, "VELK Help", "The language reference (docs/reference.md) is missing.",
                        QMessageBox::Ok, window);
        box.setObjectName("HELP_MISSING");
        box.exec();
        return;
    }
    if (!help_viewer) help_viewer = new HelpViewer;
    // The file is read and rendered at each Help command, also when the viewer is already open.
    help_viewer->show_markdown(QString::fromUtf8(file.readAll()));
    help_viewer->show();
    help_viewer->raise();
    help_viewer->activateWindow();
}

void show_about() {
    QMessageBox box(QMessageBox::Information, "About VELK !", "   VELK for Windows\n        Ver.1.01", QMessageBox::Ok,
                    window);
    box.setObjectName("ABOUT");
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void open_file() {
    std::string dir, name;
    if (!run_load_dialog(window, last_dir + "*.vk", ".vk", dir, name)) return;
    // Remembered before the line is composed, so the next dialog starts here even if this path is
    // refused.
    last_dir = dir;
    last_file = name;
    std::string line = compose_load_line(dir, name);
    if (line.empty()) {
        QMessageBox::warning(window, "Open File",
                             QString::fromStdString("This path cannot be loaded from the input line: " + dir + name));
        return;
    }
    // The line buffer is written only when a console line is awaited: at
    // other times it may hold a line that a running load is reading.
    if (!input_dialog_open) return;
    // The extra byte is the terminating zero. compose_load_line has already limited the length to
    // INPUT_LINE_MAX.
    std::memcpy(line_buffer, line.c_str(), line.size() + 1);
    take_composed_line();
}

}  // namespace

std::string compose_load_line(const std::string& dir, const std::string& name) {
    std::string path = dir + name;
    // The reader's strings have no escape for a backslash, so a path with a
    // quote or a backslash could not be read back as written.
    if (path.find_first_of("\"\\") != std::string::npos) return std::string();
    // "/home/x/" and "a.vk" give (load "/home/x/a.vk"), nine characters more than the path. A line
    // over the limit is refused whole, since cutting it would lose the closing quote and
    // parenthesis.
    std::string line = "(load \"" + path + "\")";
    if (line.size() > static_cast<size_t>(INPUT_LINE_MAX)) return std::string();
    return line;
}

void paint_transcript(QPainter& p, int width, int height) {
    p.fillRect(0, 0, width, height, Qt::white);
    p.setFont(transcript_font(width));
    QFontMetrics m(p.font());
    // Centres the font in the line pitch: with a pitch of 16, a height of 14 and an ascent of 12,
    // the baseline is (16 - 14) / 2 + 12 = 13.
    int baseline = (VIEW_LINE_PITCH - m.height()) / 2 + m.ascent();
    int cell = cell_width_of(p.font());
    int n = transcript_view_count(transcript);
    for (int i = 0; i < n; i++) paint_line(p, i, cell, baseline);
}

int transcript_cell_width() {
    // Must be the width paint_transcript gets from the view, so that both choose the same font and
    // clicks match the drawn columns. Before the window exists, the window's fixed width serves
    // instead.
    int width = window ? window->view->width() : TEXT_WINDOW_WIDTH;
    return cell_width_of(transcript_font(width));
}

QString transcript_selection_text() {
    QStringList lines;
    for (const std::string& line : transcript_selection(transcript))
        lines << platform::decode_bytes(line.data(), line.size());
    // No line break is added after the last line: pasted into the input line, a break would count
    // as Enter.
    return lines.join('\n');
}

void open_text_menu(int index) {
    if (!window) return;
    QList<QAction*> menus = window->menuBar()->actions();
    if (index < 0 || index >= menus.size()) return;
    // The key may have come from the input line, which is another top-level window, so this one is
    // activated before its menu opens.
    window->activateWindow();
    window->menuBar()->setActiveAction(menus[index]);
}

void create_text_window() {
    // A second call while the window is open must not reach the reset below, which acts on the
    // transcript being shown.
    if (text_window_open) return;
    transcript_reset(transcript);
    if (!window) window = new TextWindow;
    text_window_open = true;
    window->show();
    platform::set_window_anchor(window);
    // Comes after the window is shown, because the input line takes its width and position from
    // this window's frame.
    create_input_line();
}

QWidget* text_window() { return window; }
QWidget* text_view() { return window ? window->view : nullptr; }
QScrollBar* text_scroll_bar() { return window ? window->bar : nullptr; }

void sync_text_window(bool paint_now) {
    if (!window) return;
    // Open File only while a line is awaited (its line could not be read
    // otherwise); Stop only while the interpreter computes.
    window->open_action->setEnabled(!interpreter_busy());
    window->stop_action->setEnabled(interpreter_busy());
    if (window->bar->value() != transcript.thumb) {
        // Keeps the bar's signals quiet while it only follows the transcript.
        QSignalBlocker quiet(window->bar);
        window->bar->setValue(transcript.thumb);
    }
    // repaint draws before returning, so output can appear while a computation keeps the event
    // loop from running; update waits for that loop and merges several requests into one paint.
    if (paint_now && window->isVisible())
        window->view->repaint();
    else
        window->view->update();
}

void text_window_command(int command) {
    switch (command) {
    case CMD_OPEN_FILE: open_file(); break;
    case CMD_STOP: request_stop(); break;
    // Deferred so that the menu action finishes before the close handlers run.
    case CMD_EXIT: QTimer::singleShot(0, window, [] { window->close(); }); break;
    case CMD_HELP: show_help(); break;
    case CMD_ABOUT: show_about(); break;
    default: break;
    }
}

}  // namespace velk
