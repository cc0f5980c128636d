/*
 * Owns the Qt application and the ways the interpreter waits on it: for a window event, for a
 * readable descriptor, or for neither while pending events are handled. start_qt must succeed
 * before events can flow; until then the waits return at once or fall back on plain poll. An
 * interrupt wakes a wait through a descriptor that a socket notifier watches. The file also
 * decodes program text for Qt.
 */
#include <poll.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/interrupt.h"
#include "platform/qt.h"

namespace velk::platform {

namespace {

QApplication* app = nullptr;
EventFeed event_feed = nullptr;
QSocketNotifier* interrupts = nullptr;
// Becomes null by itself when the widget is destroyed.
QPointer<QWidget> anchor;

// QApplication keeps references to these for its whole life.
int app_argc = 1;
char app_name[] = "velk";
char* app_argv[] = {app_name, nullptr};

// A variable set to an empty value counts as unset.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool headless_platform() {
    QString name = QGuiApplication::platformName();
    return name == "offscreen" || name == "minimal";
}

}  // namespace

bool start_qt(char* why, int why_size) {
    if (app) return true;
    // A platform chosen by the user is kept. Otherwise, without a display Qt runs offscreen, and
    // with one it tries the listed platforms in order.
    if (!env_set("QT_QPA_PLATFORM")) {
        if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else
            setenv("QT_QPA_PLATFORM", "xcb;wayland;offscreen", 1);
    }
    // Qt sets the locale from the environment; the interpreter prints and
    // reads numbers in the C locale, so it is put back.
    std::string saved_locale = std::setlocale(LC_ALL, nullptr);
    // The locale name was copied into a string above because later setlocale calls may overwrite
    // the returned text.
    app = new QApplication(app_argc, app_argv);
    std::setlocale(LC_ALL, saved_locale.c_str());
    if (QGuiApplication::primaryScreen() == nullptr) {
        std::snprintf(why, why_size, "Qt found no screen to show windows on");
        delete app;
        app = nullptr;
        return false;
    }
    // The interpreter goes on after its last window closes and may open another.
    QApplication::setQuitOnLastWindowClosed(false);
    if (int fd = interrupt_wakeup_fd(); fd >= 0) {
        interrupts = new QSocketNotifier(fd, QSocketNotifier::Read, app);
        QObject::connect(interrupts, &QSocketNotifier::activated, app, [] { drain_interrupt_wakeups(); });
    }
    return true;
}

bool qt_started() { return app != nullptr; }

QSocketNotifier* interrupt_notifier() { return interrupts; }

void set_window_anchor(QWidget* w) { anchor = w; }
QWidget* window_anchor() { return anchor; }

void stop_qt() {
    if (!app) return;
    delete interrupts;
    interrupts = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    // processEvents does not by itself carry out deferred deletions posted outside an event loop,
    // so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool events_can_come() { return event_feed || (app && !headless_platform()); }

void handle_pending_events() {
    if (!app) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// False means no event can be waited for, and callers end their loops on it. A feed that runs dry
// is removed, so the next call goes by the platform. Headless platforms handle what is pending and
// never block, as no user input would end the wait.
bool wait_for_event() {
    if (!app) return false;
    if (event_feed) {
        handle_pending_events();
        if (event_feed()) {
            handle_pending_events();
            return true;
        }
        event_feed = nullptr;
        return false;
    }
    if (headless_platform()) {
        handle_pending_events();
        return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

void set_event_feed(EventFeed feed) { event_feed = feed; }

void wait_for_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (!app) {
        // Without Qt there are no windows to serve, so poll blocks on the input and, if there is
        // one, the interrupt descriptor.
        pollfd both[2] = {p, {interrupt_wakeup_fd(), POLLIN, 0}};
        poll(both, interrupt_wakeup_fd() >= 0 ? 2 : 1, -1);
        return;
    }
    handle_pending_events();
    // Input that is already there, or a poll error, returns without starting a loop.
    if (poll(&p, 1, 0) != 0) return;
    QEventLoop loop;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    if (interrupts) QObject::connect(interrupts, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // Handling pending events above may already have drained the wakeup, leaving nothing to end
    // the loop, so the flag is tested first.
    if (!interrupt_requested) loop.exec();
}

// Bytes that are not valid UTF-8 are decoded again from the start as Shift_JIS.
QString decode_bytes(const char* bytes, std::size_t length) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    if (!utf8.hasError()) return text;
    return decode_shift_jis(bytes, length);
}

QString decode_shift_jis(const char* bytes, std::size_t length) {
    QStringDecoder sjis("Shift_JIS");
    // Qt may lack this codec; Latin-1 then maps each byte to one character.
    if (!sjis.isValid()) return QString::fromLatin1(bytes, static_cast<qsizetype>(length));
    return sjis.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
}

}  // namespace velk::platform
