// The toolkit's part of the surfaces: text in the symbol face, PNG files,
// and the surface seen as a QImage (which shares its pixels).

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/qt.h"

namespace velk::platform {

namespace {

using Wide = long long;

// Red is the low byte here and blue the third, so the two trade places: 0x00FF8000 becomes red
// 0x00, green 0x80, blue 0xFF. qRgb fills in the opaque alpha.
QRgb to_rgb(std::uint32_t colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Rounds outward and adds two pixels a side, room for strokes that overhang the text box: 10.4 to
// 20.2 becomes 8 to 23 before clipping.
Rect from_qrect(const Surface* s, const QRectF& r) {
    return clip_to(s, Wide(std::floor(r.left())) - 2, Wide(std::floor(r.top())) - 2, Wide(std::ceil(r.right())) + 2,
                   Wide(std::ceil(r.bottom())) + 2);
}

// The non-const pointer lets a painter write straight into the surface. The image from
// surface_image is read-only, so painting on that one would change a copy.
QImage image_of(Surface* s) {
    return QImage(reinterpret_cast<uchar*>(s->pixels.data()), s->width, s->height, qsizetype(s->width) * 4,
                  QImage::Format_RGB32);
}

QFont symbol_font(int cell_width, int cell_height) {
    QFont font;
    QStringList families = {"IPAMincho", "IPA明朝", "IPAexMincho", "Noto Serif CJK JP", "DejaVu Serif"};
    font.setFamilies(families);
    font.setStyleHint(QFont::Serif);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    // A positive height is the cell (ascent plus descent); a negative one
    // the character height; 0 the default size.
    int pixels = cell_height == 0 ? 16 : std::min(std::abs(cell_height), 4096);
    font.setPixelSize(pixels);
    // The size set above is a trial for measuring: if a cell of 20 gives a font 24 high, 20 * 20 /
    // 24 rounds to 17 pixels.
    if (cell_height > 0) {
        double cell = QFontMetricsF(font).height();
        if (cell > 0) font.setPixelSize(std::max(1, int(std::lround(pixels * pixels / cell))));
    }
    // Measured once the height is final, since widths scale with it: 10 wanted against 8 natural
    // is a stretch of 125 percent.
    if (cell_width > 0) {
        double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0) font.setStretch(std::clamp(int(std::lround(100.0 * cell_width / natural)), 1, 4000));
    }
    return font;
}

}  // namespace

QImage surface_image(const Surface* s) {
    return QImage(reinterpret_cast<const uchar*>(s->pixels.data()), s->width, s->height, qsizetype(s->width) * 4,
                  QImage::Format_RGB32);
}

bool save_png(const Surface* s, const char* path) { return surface_image(s).save(QString::fromLocal8Bit(path), "PNG"); }

Rect draw_text(Surface* s, int x, int y, const char* bytes, std::size_t length, int cell_width, int cell_height,
               std::uint32_t colour, int angle) {
    QString text = decode_bytes(bytes, length);
    if (text.isEmpty() || s->pixels.empty()) return {0, 0, 0, 0};
    QFont font = symbol_font(cell_width, cell_height);
    QFontMetricsF metrics(font);
    QRectF box(0, 0, metrics.horizontalAdvance(text), metrics.height());
    QImage image = image_of(s);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.translate(x, y);
    // Qt turns clockwise for positive angles, hence the minus; translating first makes (x, y) the
    // pivot.
    p.rotate(-angle);
    p.fillRect(box, Qt::white);
    p.setPen(QColor(to_rgb(colour)));
    p.setFont(font);
    p.drawText(QPointF(0, metrics.ascent()), text);
    // Read before end() while the transform still holds: a 40 x 16 box turned 90 degrees at (100,
    // 100) covers x 100 to 116 and y 60 to 100.
    QRectF changed = p.transform().mapRect(box);
    p.end();
    return from_qrect(s, changed);
}

}  // namespace velk::platform
