// The mouse built-ins with the user's events injected: a feed delivers one
// scripted event each time a built-in waits.

#include <functional>
#include <vector>

#include "graphics_fixture.h"

using namespace velk;
using namespace velk::testing;

namespace {

std::vector<std::function<void()>> script;
std::size_t script_step = 0;

bool next_scripted_event() {
    if (script_step == script.size()) return false;
    script[script_step++]();
    return true;
}

void play(std::vector<std::function<void()>> steps) {
    script = std::move(steps);
    script_step = 0;
    platform::set_event_feed(next_scripted_event);
}

QWidget* area(int n) { return platform::drawing_area(graphic_windows[n].window); }

// Sent straight to the drawing area: QTest reads the point (0, 0) as the
// widget's centre.
void send_mouse(int n, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int x, int y) {
    QWidget* w = area(n);
    QPointF local(x, y);
    QMouseEvent event(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}
std::function<void()> press(int n, Qt::MouseButton b, int x, int y) {
    return [=] { send_mouse(n, QEvent::MouseButtonPress, b, b, x, y); };
}
std::function<void()> release(int n, Qt::MouseButton b, int x, int y) {
    return [=] { send_mouse(n, QEvent::MouseButtonRelease, b, Qt::NoButton, x, y); };
}
std::function<void()> move(int n, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
    return [=] { send_mouse(n, QEvent::MouseMove, Qt::NoButton, held, x, y); };
}

}  // namespace

class GraphicsMouseTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fresh_interpreter(); }

    void ms_btn_shape() {
        open_window(300, 200, 0);
        press(0, Qt::LeftButton, 120, 45)();
        QCOMPARE(call(gfx::bi_ms_btn, "()"), std::string("( 0 ( 1 . 0 ) ( 120 . 45 ) ) "));
        release(0, Qt::LeftButton, 120, 45)();
        press(0, Qt::RightButton, 7, 9)();
        QCOMPARE(call(gfx::bi_ms_btn, "(nil 5)"), std::string("( 0 ( 0 . 0 ) ( 120 . 45 ) ) "));
        QCOMPARE(call(gfx::bi_ms_btn, "(nil 5)"), std::string("( 0 ( 0 . 1 ) ( 7 . 9 ) ) "));
        release(0, Qt::RightButton, 7, 9)();
    }

    // Each call takes one kept message, oldest first, so a polling loop
    // sees a tap's press even when its release came in the same batch,
    // and a run of moves counts as its last one.
    void ms_btn_takes_one_message_per_call() {
        open_window(300, 200, 0);
        open_window(300, 200, 0);
        platform::handle_pending_events();
        move(0, 1, 1)();
        move(0, 2, 2)();
        press(1, Qt::LeftButton, 5, 6)();
        release(1, Qt::LeftButton, 5, 6)();
        move(1, 8, 9)();
        QCOMPARE(kept_mouse_messages(), 4);
        const char* seen[] = {"( 0 ( 0 . 0 ) ( 2 . 2 ) ) ", "( 1 ( 1 . 0 ) ( 5 . 6 ) ) ", "( 1 ( 0 . 0 ) ( 5 . 6 ) ) ",
                              "( 1 ( 0 . 0 ) ( 8 . 9 ) ) ", "( 1 ( 0 . 0 ) ( 8 . 9 ) ) "};
        for (const char* expected : seen) QCOMPARE(call(gfx::bi_ms_btn, "()"), std::string(expected));
    }

    // Clicks made while the program computed, before it asked, are
    // answered in order, one per wait.
    void clicks_made_before_the_wait_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("ms_left") << false;
        QTest::newRow("ms_right") << true;
    }
    void clicks_made_before_the_wait() {
        QFETCH(bool, right);
        Builtin wait = right ? gfx::bi_ms_right : gfx::bi_ms_left;
        Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
        open_window(300, 200, 0);
        press(0, b, 10, 20)();
        release(0, b, 10, 20)();
        press(0, b, 30, 40)();
        release(0, b, 30, 40)();
        QCOMPARE(call(wait, "()"), std::string("( 0 ( 10 . 20 ) ) "));
        QCOMPARE(call(wait, "()"), std::string("( 0 ( 30 . 40 ) ) "));
        QCOMPARE(kept_mouse_messages(), 0);
    }

    // A window number used again starts without the old window's clicks.
    void new_window_forgets_old_messages() {
        open_window(300, 200, 0);
        press(0, Qt::LeftButton, 3, 3)();
        release(0, Qt::LeftButton, 3, 3)();
        call(gfx::bi_gr_close, "(0)");
        platform::handle_pending_events();
        open_window(300, 200, 0);
        QCOMPARE(kept_mouse_messages(), 0);
    }

    // A queue full of clicks nobody takes keeps its oldest ones.
    void full_queue_keeps_the_oldest() {
        open_window(300, 200, 0);
        for (int i = 0; i < MOUSE_QUEUE_MAX; i++) {
            press(0, Qt::LeftButton, i % 300, 1)();
            release(0, Qt::LeftButton, i % 300, 1)();
        }
        QCOMPARE(kept_mouse_messages(), MOUSE_QUEUE_MAX);
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 0 ( 0 . 1 ) ) "));
    }

    void ms_btn_before_any_window() {
        QCOMPARE(call(gfx::bi_ms_btn, "()"), std::string("( -1 ( 0 . 0 ) ( 0 . 0 ) ) "));
    }

    void ms_left_reports_the_press() {
        open_window(300, 200, 0);
        play({press(0, Qt::LeftButton, 10, 10), move(0, 30, 30, Qt::LeftButton), move(0, 50, 50, Qt::LeftButton),
              release(0, Qt::LeftButton, 50, 50)});
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 0 ( 10 . 10 ) ) "));
        QCOMPARE(script_step, script.size());
        QCOMPARE(graphic_windows[0].left_down, 0);
    }

    // A tap: the press and its release come in one batch of events, so the
    // button is up again before the wait looks; the press still counts.
    void click_in_one_batch_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("ms_left") << false;
        QTest::newRow("ms_right") << true;
    }
    void click_in_one_batch() {
        QFETCH(bool, right);
        open_window(300, 200, 0);
        Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
        Qt::MouseButton other = right ? Qt::LeftButton : Qt::RightButton;
        play({[=] {
            press(0, other, 1, 1)();
            release(0, other, 1, 1)();
            press(0, b, 33, 44)();
            release(0, b, 33, 44)();
            move(0, 60, 70)();
        }});
        QCOMPARE(call(right ? gfx::bi_ms_right : gfx::bi_ms_left, "()"), std::string("( 0 ( 33 . 44 ) ) "));
        QCOMPARE(script_step, script.size());
    }

    void ms_left_ignores_the_right_button() {
        open_window(300, 200, 0);
        play({press(0, Qt::RightButton, 1, 2), release(0, Qt::RightButton, 1, 2), press(0, Qt::LeftButton, 5, 6),
              release(0, Qt::LeftButton, 5, 6)});
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 0 ( 5 . 6 ) ) "));
    }

    void ms_right_ignores_the_left_button() {
        open_window(300, 200, 0);
        play({press(0, Qt::LeftButton, 1, 2), release(0, Qt::LeftButton, 1, 2), press(0, Qt::RightButton, 5, 6),
              release(0, Qt::RightButton, 5, 6)});
        QCOMPARE(call(gfx::bi_ms_right, "()"), std::string("( 0 ( 5 . 6 ) ) "));
    }

    void click_in_the_other_window() {
        open_window(300, 200, 0);
        open_window(300, 200, 0);
        play({move(0, 20, 20), press(1, Qt::LeftButton, 7, 8), release(1, Qt::LeftButton, 7, 8)});
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 1 ( 7 . 8 ) ) "));
    }

    // Drawing in a window sends it no message: the mouse's window stays.
    void drawing_keeps_the_current_window() {
        open_window(300, 200, 0);
        open_window(300, 200, 0);
        platform::handle_pending_events();
        move(0, 11, 12)();
        call(gfx::bi_gr_boxf, "(1 0 0 300 200 255)");
        QCOMPARE(call(gfx::bi_ms_btn, "()"), std::string("( 0 ( 0 . 0 ) ( 11 . 12 ) ) "));
    }

    // The position is the drawing area's; gr_xy gives the surface offset.
    void click_after_scrolling() {
        open_window(400, 400, 7);
        call(gfx::bi_gr_vsize, "(0 1000 1000)");
        GraphicWindow& g = graphic_windows[0];
        g.scroll_y = 300;
        play({press(0, Qt::LeftButton, 0, 0), release(0, Qt::LeftButton, 0, 0)});
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 0 ( 0 . 0 ) ) "));
        QCOMPARE(call(gfx::bi_gr_xy, "(0)"), std::string("( 0 . 300 ) "));
    }

    // Where no click can come, the waits end at once.
    void waits_end_without_events() {
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( -1 ( 0 . 0 ) ) "));
        open_window(300, 200, 0);
        move(0, 3, 4)();
        QCOMPARE(call(gfx::bi_ms_right, "()"), std::string("( 0 ( 3 . 4 ) ) "));
        // A script that ends before the release: the button stays down.
        play({press(0, Qt::LeftButton, 9, 9)});
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 0 ( 9 . 9 ) ) "));
        release(0, Qt::LeftButton, 9, 9)();
    }

    // Closing the window while its button is held ends the wait.
    void window_closed_while_held() {
        open_window(300, 200, 0);
        play({press(0, Qt::LeftButton, 4, 4), [] { platform::request_close(graphic_windows[0].window); }, move(0, 1, 1),
              move(0, 2, 2)});
        QCOMPARE(call(gfx::bi_ms_left, "()"), std::string("( 0 ( 4 . 4 ) ) "));
        QCOMPARE(script_step, std::size_t(2));
    }

    // The record follows the messages: a move with a button flag sets it,
    // a double click's second press does not.
    void mouse_rule() {
        GraphicWindow g{};
        on_mouse(g, {platform::Event::PointerMoved, 3, 4, platform::RIGHT_BUTTON});
        QCOMPARE(g.right_down, 1);
        QCOMPARE(g.left_down, 0);
        on_mouse(g, {platform::Event::RightReleased, 9, 9, 0});
        QCOMPARE(g.right_down, 0);
        QCOMPARE(g.mouse_x, 3);
        on_mouse(g, {platform::Event::LeftDoubleClicked, 8, 8, platform::LEFT_BUTTON});
        QCOMPARE(g.left_down, 0);
        QCOMPARE(g.mouse_x, 3);
    }
};

VELK_GRAPHICS_TEST_MAIN(GraphicsMouseTest)
#include "graphics_mouse_test.moc"
