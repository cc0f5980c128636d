// Drawing primitives, surfaces, scrolling and the window table, checked by
// the pixels of the surface and of the drawing area.

#include <cmath>

#include "graphics_fixture.h"

using namespace velk;
using namespace velk::testing;

class GraphicsDrawTest : public QObject {
    Q_OBJECT

    // Window 0's surface after drawing the bytes at (0, 0) on white with
    // the given cell size, in black.
    static QImage symbol_image(const std::string& bytes, int cell_width, int cell_height) {
        const QImage& image = platform::surface_image(graphic_windows[0].surface);
        std::string clear =
            "(0 0 0 " + std::to_string(image.width()) + " " + std::to_string(image.height()) + " 16777215)";
        call(gfx::bi_gr_boxf, clear.c_str());
        Cell* text = make_string(bytes.c_str());
        Protect keep(text);
        std::string list = "(0 0 0 \"\" " + std::to_string(cell_width) + " " + std::to_string(cell_height) + " 0)";
        Cell* args = arguments(list.c_str());
        copy_car(cdr_cell(cdr_cell(cdr_cell(args))), text);
        gfx::bi_gr_symbol(args);
        return image.copy();
    }

private slots:
    void init() { fresh_interpreter(); }

    void extents_data() {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QRect>("covered");
        // A line leaves out its end point, whichever way it runs.
        QTest::newRow("line right") << "gr_line 0 10 20 30 20 255" << QRect(QPoint(10, 20), QPoint(29, 20));
        QTest::newRow("line left") << "gr_line 0 30 20 10 20 255" << QRect(QPoint(11, 20), QPoint(30, 20));
        QTest::newRow("line down") << "gr_line 0 5 5 5 15 255" << QRect(QPoint(5, 5), QPoint(5, 14));
        QTest::newRow("line diagonal") << "gr_line 0 0 0 10 10 255" << QRect(QPoint(0, 0), QPoint(9, 9));
        QTest::newRow("line of one point") << "gr_line 0 7 7 7 7 255" << QRect();
        // Rectangles cover left to right - 1 and top to bottom - 1.
        QTest::newRow("box") << "gr_box 0 10 20 40 30 255" << QRect(QPoint(10, 20), QPoint(39, 29));
        QTest::newRow("box corners swapped") << "gr_box 0 40 30 10 20 255" << QRect(QPoint(10, 20), QPoint(39, 29));
        QTest::newRow("boxf") << "gr_boxf 0 10 20 40 30 255" << QRect(QPoint(10, 20), QPoint(39, 29));
        QTest::newRow("box clipped") << "gr_box 0 -5 -5 3 3 255" << QRect(QPoint(0, 0), QPoint(2, 2));
        // Ellipses are inscribed in that rectangle.
        QTest::newRow("circle") << "gr_circle 0 10 20 50 40 255" << QRect(QPoint(10, 20), QPoint(49, 39));
        QTest::newRow("circlef") << "gr_circlef 0 10 20 50 40 255" << QRect(QPoint(10, 20), QPoint(49, 39));
        QTest::newRow("circle equal angles")
            << "gr_circle 0 10 20 50 40 255 45 45" << QRect(QPoint(10, 20), QPoint(49, 39));
        QTest::newRow("pset") << "gr_pset 0 7 8 255" << QRect(QPoint(7, 8), QPoint(7, 8));
        QTest::newRow("pset outside") << "gr_pset 0 -1 8 255" << QRect();
        QTest::newRow("far line") << "gr_line 0 -2000000000 5 2000000000 5 255" << QRect(QPoint(0, 5), QPoint(299, 5));
    }
    void extents() {
        QFETCH(QString, figure);
        QFETCH(QRect, covered);
        QCOMPARE(open_window(300, 200, 0), 0);
        QStringList words = figure.split(' ');
        Builtin routine = nullptr;
        static const std::pair<const char*, Builtin> routines[] = {
            {"gr_line", gfx::bi_gr_line},     {"gr_box", gfx::bi_gr_box},         {"gr_boxf", gfx::bi_gr_boxf},
            {"gr_circle", gfx::bi_gr_circle}, {"gr_circlef", gfx::bi_gr_circlef}, {"gr_pset", gfx::bi_gr_pset}};
        for (auto& [name, r] : routines)
            if (words[0] == name) routine = r;
        QVERIFY(routine);
        std::string list = "(" + words.mid(1).join(' ').toStdString() + ")";
        QCOMPARE(call(routine, list.c_str()), std::string("t"));
        QCOMPARE(pixels_of(0, 255), covered);
    }

    // Hollow figures leave their inside white; filled ones colour it.
    void fill() {
        open_window(300, 200, 0);
        call(gfx::bi_gr_box, "(0 10 10 30 30 255)");
        call(gfx::bi_gr_circle, "(0 50 10 90 50 255)");
        call(gfx::bi_gr_boxf, "(0 110 10 130 30 65280)");
        call(gfx::bi_gr_circlef, "(0 150 10 190 50 65280)");
        QCOMPARE(pixel(0, 20, 20), WHITE);
        QCOMPARE(pixel(0, 70, 30), WHITE);
        QCOMPARE(pixel(0, 120, 20), 65280);
        QCOMPARE(pixel(0, 170, 30), 65280);
        // The filled ellipse keeps its corners white.
        QCOMPARE(pixel(0, 151, 11), WHITE);
    }

    // Arcs run counter-clockwise (y up) from the start ray to the end ray.
    void arcs_data() {
        QTest::addColumn<QString>("angles");
        QTest::addColumn<QString>("quadrants");  // upper right, upper left, lower left, lower right
        QTest::newRow("0 to 90") << "0 90"
                                 << "1000";
        QTest::newRow("90 to 180") << "90 180"
                                   << "0100";
        QTest::newRow("90 to 360, end missing") << "90"
                                                << "0111";
        QTest::newRow("270 to 90 across 0") << "270 90"
                                            << "1001";
        QTest::newRow("0 to 360") << "0 360"
                                  << "1111";
        QTest::newRow("no angles") << ""
                                   << "1111";
    }
    void arcs() {
        QFETCH(QString, angles);
        QFETCH(QString, quadrants);
        open_window(300, 300, 0);
        // A 200 x 100 ellipse centred on (150, 150).
        std::string list = "(0 50 100 250 200 255 " + angles.toStdString() + ")";
        call(gfx::bi_gr_circle, list.c_str());
        QRect parts[4] = {QRect(152, 95, 110, 53), QRect(40, 95, 108, 53), QRect(40, 152, 108, 53),
                          QRect(152, 152, 110, 53)};
        for (int q = 0; q < 4; q++) {
            bool any = false;
            for (int y = parts[q].top(); y <= parts[q].bottom(); y++)
                for (int x = parts[q].left(); x <= parts[q].right(); x++) any = any || pixel(0, x, y) == 255;
            QVERIFY2(any == (quadrants[q] == '1'), qPrintable(QString("quadrant %1").arg(q)));
        }
    }

    // An arc is part of the whole ellipse of its rectangle: the same
    // pixels, ends included.
    void arcs_lie_on_the_ellipse_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("circle, first quarter") << "0 0 40 40" << 0 << 90;
        QTest::newRow("wide, across 0") << "10 20 210 120" << 300 << 45;
        QTest::newRow("tall, odd angles") << "5 5 36 96" << 17 << 203;
        QTest::newRow("small") << "3 3 9 8" << 90 << 270;
    }
    void arcs_lie_on_the_ellipse() {
        QFETCH(QString, box);
        QFETCH(int, start);
        QFETCH(int, end);
        open_window(300, 300, 0);
        open_window(300, 300, 1);
        call(gfx::bi_gr_circle, ("(0 " + box.toStdString() + " 255)").c_str());
        call(gfx::bi_gr_circle,
             ("(1 " + box.toStdString() + " 255 " + std::to_string(start) + " " + std::to_string(end) + ")").c_str());
        QStringList b = box.split(' ');
        double cx = (b[0].toDouble() + b[2].toDouble()) / 2, cy = (b[1].toDouble() + b[3].toDouble()) / 2;
        int arc_pixels = 0, inside_sector = 0, missing = 0;
        auto in_sector = [&](int x, int y) {
            double a = std::atan2(cy - 0.5 - y, x - (cx - 0.5)) * 180 / M_PI;
            double from = start, to = end;
            while (to <= from) to += 360;
            while (a < from) a += 360;
            // Well inside, away from the rays, where the answer is sure.
            return a > from + 8 && a < to - 8;
        };
        for (int y = 0; y < 300; y++)
            for (int x = 0; x < 300; x++) {
                bool on_arc = pixel(1, x, y) == 255, on_ellipse = pixel(0, x, y) == 255;
                if (on_arc) {
                    arc_pixels++;
                    QVERIFY2(on_ellipse, qPrintable(QString("(%1, %2) is off the ellipse").arg(x).arg(y)));
                }
                if (on_ellipse && in_sector(x, y)) {
                    inside_sector++;
                    if (!on_arc) missing++;
                }
            }
        QVERIFY(arc_pixels > 0);
        QCOMPARE(missing, 0);
        // The arc reaches its ends: it has a pixel as near each end point
        // as the ellipse's nearest pixel, give or take one.
        double t1 = start * M_PI / 180, t2 = end * M_PI / 180;
        double a = (b[2].toDouble() - b[0].toDouble() - 1) / 2, bb = (b[3].toDouble() - b[1].toDouble() - 1) / 2;
        for (double t : {t1, t2}) {
            // Where the ray at angle t from the centre meets the ellipse.
            double r = 1 / std::sqrt(std::pow(std::cos(t) / a, 2) + std::pow(std::sin(t) / bb, 2));
            double ex = cx - 0.5 + r * std::cos(t), ey = cy - 0.5 - r * std::sin(t);
            double on_ellipse = 1e9, on_arc = 1e9;
            for (int y = 0; y < 300; y++)
                for (int x = 0; x < 300; x++) {
                    double d = std::hypot(x - ex, y - ey);
                    if (pixel(0, x, y) == 255) on_ellipse = std::min(on_ellipse, d);
                    if (pixel(1, x, y) == 255) on_arc = std::min(on_arc, d);
                }
            QVERIFY2(on_arc <= on_ellipse + 1, qPrintable(QString("%1 %2").arg(on_arc).arg(on_ellipse)));
        }
    }

    void text() {
        open_window(400, 400, 0);
        call(gfx::bi_gr_boxf, "(0 0 0 400 400 65280)");
        call(gfx::bi_gr_symbol, "(0 100 100 \"WWWW\" 0 20 255)");
        QRect ink = pixels_of(0, 255);
        QVERIFY(!ink.isEmpty());
        // Drawn right of and below the corner, within a 20 pixel cell, on a
        // white background that replaces the green.
        QVERIFY(ink.left() >= 100 && ink.top() >= 100 && ink.bottom() < 120);
        QVERIFY(ink.width() > ink.height());
        QCOMPARE(pixel(0, 101, 101), WHITE);
    }

    // At 90 degrees the text runs upward from the corner.
    void rotated_text() {
        open_window(400, 400, 0);
        call(gfx::bi_gr_symbol, "(0 100 300 \"WWWW\" 0 20 255 90)");
        QRect ink = pixels_of(0, 255);
        QVERIFY(!ink.isEmpty());
        QVERIFY(ink.height() > ink.width());
        QVERIFY(ink.bottom() <= 300 && ink.left() >= 100 && ink.right() < 121);
    }

    // The cell size sets the text's size: wider cells make wider text.
    void text_cell_width() {
        open_window(600, 200, 0);
        call(gfx::bi_gr_symbol, "(0 0 0 \"abcabc\" 0 20 255)");
        int natural = pixels_of(0, 255).width();
        call(gfx::bi_gr_boxf, "(0 0 0 600 200 16777215)");
        call(gfx::bi_gr_symbol, "(0 0 0 \"abcabc\" 30 20 255)");
        QVERIFY(pixels_of(0, 255).width() > natural * 3 / 2);
    }

    // Bytes that are not UTF-8 are read as Shift-JIS.
    void text_encodings() {
        open_window(200, 100, 0);
        QImage utf8 = symbol_image("\xE6\x97\xA5\xE6\x9C\xAC", 0, 32);
        QCOMPARE(symbol_image("\x93\xfa\x96\x7b", 0, 32), utf8);
        QVERIFY(utf8 != symbol_image("\xE6\x97\xA5", 0, 32));
    }

    // Text beyond its first 1023 bytes is not drawn.
    void long_text_is_cut() {
        open_window(100, 100, 0);
        call(gfx::bi_gr_vsize, "(0 8192 16)");
        std::string kept(1023, 'i');
        QImage cut = symbol_image(kept, 2, 10);
        QVERIFY(cut != symbol_image(kept.substr(0, 1000), 2, 10));
        QCOMPARE(symbol_image(kept + std::string(977, 'W'), 2, 10), cut);
    }

    void vsize_renews_the_surface() {
        open_window(300, 200, 7);
        call(gfx::bi_gr_boxf, "(0 0 0 300 200 255)");
        QCOMPARE(call(gfx::bi_gr_vsize, "(0 1000 1000)"), std::string("t"));
        QCOMPARE(pixel(0, 10, 10), WHITE);
        // Beyond the old surface but inside the new one, and kept by repaints.
        call(gfx::bi_gr_pset, "(0 700 900 255)");
        QCOMPARE(pixel(0, 700, 900), 255);
        GraphicWindow& g = graphic_windows[0];
        g.scroll_x = 700 - 5;
        g.scroll_y = 900 - 5;
        platform::invalidate(g.window);
        platform::handle_pending_events();
        QCOMPARE(shown_pixel(0, 5, 5), 255);
        QCOMPARE(pixel(0, 700, 900), 255);
    }

    void scroll_rule_data() {
        QTest::addColumn<int>("surface");
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("thumb");
        QTest::newRow("thumb drag to 50") << 1000 << 400 << 0 << 5 << 50 << 300 << 50;
        QTest::newRow("line down") << 1000 << 400 << 0 << 1 << 0 << 40 << 6;
        QTest::newRow("line down at the end") << 1000 << 400 << 590 << 1 << 0 << 600 << 100;
        QTest::newRow("line up below 0") << 1000 << 400 << 30 << 0 << 0 << 0 << 0;
        QTest::newRow("page down") << 1000 << 400 << 100 << 3 << 0 << 300 << 50;
        QTest::newRow("page up") << 1000 << 400 << 100 << 2 << 0 << 0 << 0;
        QTest::newRow("end of a drag") << 1000 << 400 << 123 << 4 << 77 << 123 << 20;
        QTest::newRow("surface smaller than view") << 300 << 400 << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("drag on a small surface") << 300 << 400 << 0 << 5 << 80 << 0 << 0;
    }
    void scroll_rule() {
        QFETCH(int, surface);
        QFETCH(int, view);
        QFETCH(int, before);
        QFETCH(int, request);
        QFETCH(int, pos);
        QFETCH(int, after);
        QFETCH(int, thumb);
        GraphicWindow g{};
        g.surface_height = surface;
        g.view_height = view;
        g.scroll_y = before;
        QCOMPARE(on_scroll(g, true, request, pos), thumb);
        QCOMPARE(g.scroll_y, after);
        QCOMPARE(g.scroll_x, 0);
    }

    // A new size pulls the offsets back inside the surface.
    void size_rule() {
        GraphicWindow g{};
        g.surface_width = 1000;
        g.surface_height = 500;
        g.scroll_x = 800;
        g.scroll_y = 100;
        on_size(g, 400, 600);
        QCOMPARE(g.scroll_x, 600);
        QCOMPARE(g.scroll_y, 0);
    }

    // The vertical bar dragged to 50 on a real window: gr_xy answers the
    // offset and a point drawn afterwards shows shifted by it.
    void scrolling_a_window() {
        open_window(400, 400, 7);
        call(gfx::bi_gr_vsize, "(0 1000 1000)");
        GraphicWindow& g = graphic_windows[0];
        QScrollBar* bar = platform::scroll_bar(g.window, true);
        QVERIFY(bar);
        bar->setSliderPosition(50);
        platform::handle_pending_events();
        int expected = (1000 - g.view_height) * 50 / 100;
        QCOMPARE(call(gfx::bi_gr_xy, "(0)"), "( 0 . " + std::to_string(expected) + " ) ");
        QCOMPARE(bar->value(), 50);
        call(gfx::bi_gr_pset, ("(0 20 " + std::to_string(expected + 30) + " 255)").c_str());
        QCOMPARE(shown_pixel(0, 20, 30), 255);
        platform::invalidate(g.window);
        platform::handle_pending_events();
        QCOMPARE(shown_pixel(0, 20, 30), 255);
        // A click on the bar's page area: half the drawing area back, and
        // the thumb where the offset puts it.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        int back = std::max(0, expected - g.view_height / 2);
        QCOMPARE(g.scroll_y, back);
        QCOMPARE(bar->value(), thumb_for(back, 1000, g.view_height));
        // Jumps to either end are not scroll requests the window takes.
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(g.scroll_y, back);
        QCOMPARE(bar->value(), thumb_for(back, 1000, g.view_height));
    }

    void window_styles() {
        open_window(300, 200, 0);
        open_window(5, 2000, 7);
        QVERIFY(!platform::scroll_bar(graphic_windows[0].window, true));
        QVERIFY(!platform::scroll_bar(graphic_windows[0].window, false));
        QVERIFY(platform::scroll_bar(graphic_windows[1].window, true));
        QVERIFY(platform::scroll_bar(graphic_windows[1].window, false));
        QWidget* fixed = platform::top_level_widget(graphic_windows[0].window);
        QWidget* sizable = platform::top_level_widget(graphic_windows[1].window);
        QCOMPARE(fixed->windowTitle(), QString("Graphic Window"));
        QCOMPARE(fixed->size(), QSize(300, 200));
        QCOMPARE(fixed->minimumSize(), fixed->maximumSize());
        QCOMPARE(sizable->size(), QSize(10, 1024));
        QVERIFY(sizable->minimumSize() != sizable->maximumSize());
        QVERIFY(!(fixed->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(graphic_windows[0].view_width, 300);
        QCOMPARE(graphic_windows[0].surface_height, 200);
    }

    void gr_size_resizes() {
        open_window(300, 200, 1);
        QCOMPARE(call(gfx::bi_gr_size, "(0 500 400)"), std::string("t"));
        platform::handle_pending_events();
        QCOMPARE(platform::top_level_widget(graphic_windows[0].window)->size(), QSize(500, 400));
        QCOMPARE(graphic_windows[0].view_width, 500);
        QCOMPARE(graphic_windows[0].view_height, 400);
    }

    void ten_windows() {
        for (int n = 0; n < GRAPHIC_WINDOWS; n++) QCOMPARE(open_window(100, 100, 0), n);
        QCOMPARE(call(gfx::bi_gr_open, "(100 100)"), std::string("nil"));
        QCOMPARE(call(gfx::bi_gr_open, "(a)"), std::string("nil"));  // arguments not read
        QCOMPARE(call(gfx::bi_gr_close, "(3)"), std::string("t"));
        QCOMPARE(call(gfx::bi_gr_close, "(3)"), std::string("nil"));
        QCOMPARE(open_window(100, 100, 0), 3);
    }

    // A number used again starts white, at its new size.
    void reopened_number_is_fresh() {
        open_window(100, 100, 0);
        call(gfx::bi_gr_boxf, "(0 0 0 100 100 255)");
        call(gfx::bi_gr_close, "(0)");
        open_window(200, 150, 0);
        QCOMPARE(pixel(0, 50, 50), WHITE);
        QCOMPARE(platform::surface_image(graphic_windows[0].surface).size(), QSize(200, 150));
    }

    // A close request from the window's frame frees the record too.
    void closed_by_the_frame() {
        open_window(100, 100, 0);
        platform::request_close(graphic_windows[0].window);
        QCOMPARE(graphic_windows[0].open, 0);
        QCOMPARE(call(gfx::bi_gr_close, "(0)"), std::string("nil"));
    }
};

VELK_GRAPHICS_TEST_MAIN(GraphicsDrawTest)
#include "graphics_draw_test.moc"
