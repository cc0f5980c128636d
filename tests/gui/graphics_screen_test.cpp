// On a real X server: what a graphic window shows on the screen, not only
// what its surface holds.

#include <QProcess>
#include <QScreen>

#include "graphics_fixture.h"

using namespace velk;
using namespace velk::testing;

class GraphicsScreenTest : public QObject {
    Q_OBJECT

    // The screen's pixel at (x, y) of window n's drawing area.
    static std::int32_t on_screen(int n, int x, int y) {
        QWidget* area = platform::drawing_area(graphic_windows[n].window);
        QPoint at = area->mapToGlobal(QPoint(x, y));
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        QRgb p = shot.pixel(0, 0);
        return qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16);
    }

    // How many pixels of the whole screen have the colour.
    static int screen_pixels_of(std::int32_t colour) {
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); y++)
            for (int x = 0; x < shot.width(); x++) {
                QRgb p = shot.pixel(x, y);
                count += (qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16)) == colour;
            }
        return count;
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("xcb")); }
    void init() { fresh_interpreter(); }

    void drawing_shows_on_the_screen() {
        open_window(300, 200, 0);
        QWidget* top = platform::top_level_widget(graphic_windows[0].window);
        QVERIFY(QTest::qWaitForWindowExposed(top));
        call(gfx::bi_gr_boxf, "(0 10 10 60 40 255)");
        call(gfx::bi_gr_line, "(0 100 50 200 50 16711680)");
        QTRY_COMPARE(on_screen(0, 30, 20), 255);
        QCOMPARE(on_screen(0, 150, 50), 16711680);
        QCOMPARE(on_screen(0, 200, 50), WHITE);
        QCOMPARE(on_screen(0, 5, 5), WHITE);
    }

    // After scrolling, the screen shows the surface shifted by the offsets,
    // also after the window is painted again.
    void scrolled_view_on_the_screen() {
        open_window(400, 400, 7);
        QWidget* top = platform::top_level_widget(graphic_windows[0].window);
        QVERIFY(QTest::qWaitForWindowExposed(top));
        call(gfx::bi_gr_vsize, "(0 1000 1000)");
        call(gfx::bi_gr_boxf, "(0 20 320 40 340 65280)");
        platform::scroll_bar(graphic_windows[0].window, true)->setSliderPosition(50);
        platform::handle_pending_events();
        std::int32_t sy = graphic_windows[0].scroll_y;
        QVERIFY(sy > 0);
        QTRY_COMPARE(on_screen(0, 30, 330 - sy), 65280);
        top->update();
        QTest::qWait(50);
        QCOMPARE(on_screen(0, 30, 330 - sy), 65280);
    }

    // The terminal front end keeps its windows alive while it waits for a
    // line: a repaint requested by gr_vsize happens before the next line.
    void windows_live_while_the_terminal_waits() {
        QProcess velk;
        velk.setProgram(VELK_PROGRAM);
        velk.setArguments({"--console"});
        velk.start();
        QVERIFY(velk.waitForStarted());
        velk.write("(gr_open 200 100 0)\n(gr_boxf 0 0 0 200 100 255)\n");
        QTRY_COMPARE_WITH_TIMEOUT(screen_pixels_of(255) >= 200 * 100, true, 10000);
        velk.write("(gr_vsize 0 200 100)\n");
        QTRY_COMPARE_WITH_TIMEOUT(screen_pixels_of(255), 0, 10000);
        velk.closeWriteChannel();
        QVERIFY(velk.waitForFinished(10000));
        QCOMPARE(velk.exitCode(), 0);
    }
};

VELK_GRAPHICS_TEST_MAIN(GraphicsScreenTest)
#include "graphics_screen_test.moc"
