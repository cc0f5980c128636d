// The rasterizer against Qt's own aliased painting of the same shapes. The
// surfaces are drawn by the rasterizer on every front end, so the browser
// and the desktop show the same pixels; this table says how far those are
// from what QPainter draws, shape by shape: the same extent, and every
// pixel that differs within one pixel of the other's figure.

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/qt.h"
#include "platform/surface.h"

using namespace velk;

namespace {

enum Shape { LINE, BOX, BOXF, ELLIPSE, ELLIPSEF };

struct Case {
    const char* name;
    Shape shape;
    int a, b, c, d;  // x1 y1 x2 y2, or left top right bottom
};

constexpr int W = 160, H = 120;
constexpr std::uint32_t INK = 0x0000FF;

// QPainter as the desktop drew its ellipses before the rasterizer: a cosmetic flat pen,
// no antialiasing, the ellipse inscribed in the pixels left..right-1.
QImage qt_figure(const Case& k) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    int l = std::min(k.a, k.c), t = std::min(k.b, k.d), r = std::max(k.a, k.c), b = std::max(k.b, k.d);
    switch (k.shape) {
    case LINE: p.drawLine(k.a, k.b, k.c, k.d); break;
    case BOX: p.drawRect(l, t, r - l - 1, b - t - 1); break;
    case BOXF: p.fillRect(l, t, r - l, b - t, QColor(255, 0, 0)); break;
    case ELLIPSE:
    case ELLIPSEF:
        if (k.shape == ELLIPSEF) p.setBrush(QColor(255, 0, 0));
        if (r - l >= 1 && b - t >= 1) p.drawEllipse(QRectF(l, t, r - l - 1.0, b - t - 1.0));
        break;
    }
    p.end();
    return image;
}

// The W x H part at (shift, shift) of a surface of size x size (W x H for
// 0) with the figure drawn moved by (shift, shift); counts the pixels that
// are neither ink nor white.
std::vector<bool> ours(const Case& k, int& strays, int size = 0, int shift = 0) {
    strays = 0;
    platform::Surface* s = size ? platform::make_surface(size, size) : platform::make_surface(W, H);
    int a = k.a + shift, b = k.b + shift, c = k.c + shift, d = k.d + shift;
    switch (k.shape) {
    case LINE: platform::draw_line(s, a, b, c, d, INK); break;
    case BOX: platform::draw_box(s, a, b, c, d, INK, false); break;
    case BOXF: platform::draw_box(s, a, b, c, d, INK, true); break;
    case ELLIPSE: platform::draw_ellipse(s, a, b, c, d, INK, false); break;
    case ELLIPSEF: platform::draw_ellipse(s, a, b, c, d, INK, true); break;
    }
    std::vector<bool> ink(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            std::int32_t p = platform::surface_pixel(s, x + shift, y + shift);
            if (p != 0xFFFFFF && p != std::int32_t(INK)) strays++;
            ink[y * W + x] = p == std::int32_t(INK);
        }
    platform::free_surface(s);
    return ink;
}

std::vector<bool> theirs(const Case& k) {
    QImage image = qt_figure(k);
    std::vector<bool> ink(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) ink[y * W + x] = image.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

QRect bounds(const std::vector<bool>& ink) {
    QRect r;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (ink[y * W + x]) r |= QRect(x, y, 1, 1);
    return r;
}

// Pixels of `a` that `b` lacks, and the farthest of them from any of b's
// pixels (Chebyshev distance; 99 when b has none).
void compare(const std::vector<bool>& a, const std::vector<bool>& b, int& count, int& farthest) {
    count = farthest = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (!a[y * W + x] || b[y * W + x]) continue;
            count++;
            int nearest = 99;
            for (int v = std::max(0, y - 3); v <= std::min(H - 1, y + 3); v++)
                for (int u = std::max(0, x - 3); u <= std::min(W - 1, x + 3); u++)
                    if (b[v * W + u]) nearest = std::min(nearest, std::max(std::abs(u - x), std::abs(v - y)));
            farthest = std::max(farthest, nearest);
        }
}

}  // namespace

class GraphicsRasterTest : public QObject {
    Q_OBJECT

private slots:
    void against_qt_data() {
        QTest::addColumn<int>("index");
        static const Case cases[] = {
            {"line, shallow", LINE, 3, 7, 150, 40},
            {"line, steep up", LINE, 20, 110, 31, 2},
            {"line, diagonal back", LINE, 90, 90, 10, 10},
            {"line, horizontal", LINE, 5, 60, 150, 60},
            {"line, off the surface", LINE, -40, -30, 200, 150},
            {"box", BOX, 10, 20, 41, 31},
            {"box, corners swapped", BOX, 41, 31, 10, 20},
            {"box, one pixel", BOX, 5, 5, 6, 6},
            {"box, clipped", BOX, -5, -5, 30, 400},
            {"boxf", BOXF, 10, 20, 41, 31},
            {"boxf, off the surface", BOXF, 150, 110, 400, 300},
            {"circle, even", ELLIPSE, 10, 10, 50, 50},
            {"circle, odd", ELLIPSE, 10, 10, 51, 51},
            {"ellipse, wide", ELLIPSE, 5, 30, 155, 71},
            {"ellipse, tall", ELLIPSE, 60, 2, 81, 117},
            {"ellipse, small", ELLIPSE, 3, 3, 9, 8},
            {"ellipse, 2 x 2", ELLIPSE, 20, 20, 22, 22},
            {"ellipse, 3 x 3", ELLIPSE, 20, 20, 23, 23},
            {"ellipse, one row", ELLIPSE, 10, 50, 90, 51},
            {"ellipse, two rows", ELLIPSE, 10, 50, 90, 52},
            {"ellipse, one column", ELLIPSE, 30, 5, 31, 80},
            {"ellipse, corners swapped", ELLIPSE, 80, 90, 20, 30},
            {"ellipse, clipped", ELLIPSE, -60, -40, 100, 80},
            {"ellipse, degenerate", ELLIPSE, 20, 20, 20, 60},
            {"circlef, even", ELLIPSEF, 10, 10, 50, 50},
            {"circlef, odd", ELLIPSEF, 10, 10, 51, 51},
            {"ellipsef, wide", ELLIPSEF, 5, 30, 155, 71},
            {"ellipsef, small", ELLIPSEF, 3, 3, 9, 8},
            {"ellipsef, two rows", ELLIPSEF, 10, 50, 90, 52},
            {"ellipsef, clipped", ELLIPSEF, 100, 60, 260, 200},
        };
        table = cases;
        for (int i = 0; i < int(std::size(cases)); i++) QTest::newRow(cases[i].name) << i;
    }
    void against_qt() {
        QFETCH(int, index);
        const Case& k = table[index];
        int strays;
        std::vector<bool> a = ours(k, strays), b = theirs(k);
        QCOMPARE(strays, 0);
        // The clip takes the part of the whole figure that is on the surface.
        QVERIFY(a == ours(k, strays, 1000, 400));
        int only_ours, our_far, only_qt, qt_far;
        compare(a, b, only_ours, our_far);
        compare(b, a, only_qt, qt_far);
        int total = int(std::count(b.begin(), b.end(), true));
        std::printf("MEASURED %-26s qt %5d pixels, only ours %4d (farthest %d), only qt %4d (farthest %d)\n", k.name,
                    total, only_ours, our_far, only_qt, qt_far);
        // Qt misses the stated extent of some thin figures (a two-row
        // ellipse one pixel wider on each side, a one-pixel box not at all);
        // ours keep it always.
        int l = std::min(k.a, k.c), t = std::min(k.b, k.d), r = std::max(k.a, k.c), bo = std::max(k.b, k.d);
        QRect box(l, t, r - l, bo - t);
        if (k.shape != LINE && QRect(0, 0, W, H).contains(box)) QCOMPARE(bounds(a), box.isEmpty() ? QRect() : box);
        if (total == 0) return;
        QVERIFY(our_far <= 1);
        QVERIFY(qt_far <= 1);
    }

private:
    const Case* table = nullptr;
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    GraphicsRasterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "graphics_raster_test.moc"
