#include "ui/windowed/frame.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

#include "core/console.h"
#include "core/filetable.h"
#include "graphics/gwin.h"
#include "platform/qt.h"
#include "session/toplevel.h"
#include "ui/text/transcript.h"
#include "ui/windowed/busy.h"
#include "ui/windowed/inputline.h"
#include "ui/windowed/textwindow.h"
#include "ui/windowed/velk_icon.xpm"

namespace velk {

namespace {

void windowed_write(const char* text) {
    transcript_write(transcript, text);
    sync_text_window(false);
}

// Handles what is pending without waiting, then shows all output so far.
void windowed_pump() {
    platform::handle_pending_events();
    sync_text_window(true);
}

// After the session the transcript still takes output, but no window is
// touched any more.
void closed_write(const char* text) { transcript_write(transcript, text); }
void closed_pump() {}

}  // namespace

QIcon velk_icon() { return QIcon(QPixmap(velk_icon_xpm)); }

// Files the program left open are closed with the windows, so that nothing
// written is lost whichever way the session ended.
void close_windowed_session() {
    close_input_line();
    if (text_window_open) text_window()->close();
    close_all_graphic_windows();
    close_all_files();
}

void use_windowed_console() { set_console({windowed_write, windowed_pump, run_input_line}); }

int run_windowed(const TopLevelOptions* options) {
    // Qt falls back to drawing off the screen when the display named cannot
    // be reached; a console nobody can see would wait for ever.
    if (QGuiApplication::platformName() == "offscreen" && qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        std::fprintf(stderr, "velk: the display cannot be reached, and the windowed front end needs one\n");
        return 1;
    }
    QApplication::setWindowIcon(velk_icon());
    create_text_window();
    use_windowed_console();
    start_busy_polling();
    busy_begin();
    top_level(*options);
    stop_busy_polling();
    set_console({closed_write, closed_pump, console_closed});
    close_windowed_session();
    return 0;
}

}  // namespace velk
