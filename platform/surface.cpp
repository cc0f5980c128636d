#include "platform/surface.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace velk::platform {

struct Surface {
    QImage image;
};

namespace {

constexpr double PI = 3.14159265358979323846;

QRgb to_rgb(std::uint32_t colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

using Wide = long long;

Rect clip(const Surface* s, Wide left, Wide top, Wide right, Wide bottom) {
    left = std::max<Wide>(left, 0);
    top = std::max<Wide>(top, 0);
    right = std::min<Wide>(right, s->image.width());
    bottom = std::min<Wide>(bottom, s->image.height());
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    return {int(left), int(top), int(right), int(bottom)};
}

Rect fill_area(Surface* s, Wide left, Wide top, Wide right, Wide bottom, QRgb rgb) {
    Rect r = clip(s, left, top, right, bottom);
    for (int y = r.top; y < r.bottom; y++) {
        QRgb* line = reinterpret_cast<QRgb*>(s->image.scanLine(y));
        std::fill(line + r.left, line + r.right, rgb);
    }
    return r;
}

Rect unite(Rect a, Rect b) {
    if (a.left >= a.right || a.top >= a.bottom) return b;
    if (b.left >= b.right || b.top >= b.bottom) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect from_qrect(const Surface* s, const QRectF& r) {
    return clip(s, Wide(std::floor(r.left())) - 2, Wide(std::floor(r.top())) - 2, Wide(std::ceil(r.right())) + 2,
                Wide(std::ceil(r.bottom())) + 2);
}

// Corners in either order, as the rectangle they span.
void normalize(int& left, int& top, int& right, int& bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

// The pixels of the ellipse inscribed in left..right-1, top..bottom-1.
QRectF ellipse_box(int left, int top, int right, int bottom) {
    return QRectF(double(left), double(top), double(right) - left - 1, double(bottom) - top - 1);
}

QPainter* begin_painter(QPainter& p, Surface* s, std::uint32_t colour) {
    p.begin(&s->image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(to_rgb(colour)));
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    return &p;
}

// The angle, in degrees counter-clockwise with y up, of the ellipse's own
// parameter at which the ray from the centre toward (x, y) meets it.
double ray_parameter(const QRectF& box, int x, int y) {
    double a = std::max(box.width(), 1e-9) / 2, b = std::max(box.height(), 1e-9) / 2;
    QPointF c = box.center();
    return std::atan2((c.y() - y) / b, (x - c.x()) / a) * 180 / PI;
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
    if (cell_height > 0) {
        double cell = QFontMetricsF(font).height();
        if (cell > 0) font.setPixelSize(std::max(1, int(std::lround(pixels * pixels / cell))));
    }
    if (cell_width > 0) {
        double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0) font.setStretch(std::clamp(int(std::lround(100.0 * cell_width / natural)), 1, 4000));
    }
    return font;
}

}  // namespace

Surface* make_surface(int width, int height) {
    auto* s = new Surface{QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)};
    s->image.fill(Qt::white);
    return s;
}

void free_surface(Surface* s) { delete s; }

const QImage& surface_image(const Surface* s) { return s->image; }

std::int32_t surface_pixel(const Surface* s, int x, int y) {
    if (x < 0 || y < 0 || x >= s->image.width() || y >= s->image.height()) return -1;
    QRgb p = s->image.pixel(x, y);
    return qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16);
}

bool save_png(const Surface* s, const char* path) { return s->image.save(QString::fromLocal8Bit(path), "PNG"); }

// Stepping along the longer axis, rounding the other, and only over the part
// of that axis the surface holds, so far-away end points cost nothing.
Rect draw_line(Surface* s, int x1, int y1, int x2, int y2, std::uint32_t colour) {
    QRgb rgb = to_rgb(colour);
    Wide dx = Wide(x2) - x1, dy = Wide(y2) - y1;
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    Wide major = x_major ? dx : dy, minor = x_major ? dy : dx;
    Wide m0 = x_major ? x1 : y1, n0 = x_major ? y1 : x1;
    if (major == 0) return {0, 0, 0, 0};
    Wide step = major > 0 ? 1 : -1;
    Wide limit = x_major ? s->image.width() : s->image.height();
    Wide first = std::clamp<Wide>(m0, -1, limit), last = std::clamp<Wide>(m0 + major, -1, limit);
    Rect changed{0, 0, 0, 0};
    for (Wide m = first; m != last; m += step) {
        if (m < 0 || m >= limit) continue;
        __int128 t = __int128(m - m0) * step;  // steps from the start, >= 0
        __int128 span = std::llabs(major);
        __int128 num = 2 * t * minor + span;
        __int128 q = num / (2 * span);
        if (num % (2 * span) < 0) q -= 1;  // floor, for a negative slope
        Wide n = n0 + Wide(q);
        Wide x = x_major ? m : n, y = x_major ? n : m;
        if (x < 0 || y < 0 || x >= s->image.width() || y >= s->image.height()) continue;
        s->image.setPixel(int(x), int(y), rgb);
        changed = unite(changed, Rect{int(x), int(y), int(x) + 1, int(y) + 1});
    }
    return changed;
}

Rect draw_box(Surface* s, int left, int top, int right, int bottom, std::uint32_t colour, bool filled) {
    normalize(left, top, right, bottom);
    QRgb rgb = to_rgb(colour);
    if (filled) return fill_area(s, left, top, right, bottom, rgb);
    Rect r = fill_area(s, left, top, right, Wide(top) + 1, rgb);
    r = unite(r, fill_area(s, left, Wide(bottom) - 1, right, bottom, rgb));
    r = unite(r, fill_area(s, left, top, Wide(left) + 1, bottom, rgb));
    return unite(r, fill_area(s, Wide(right) - 1, top, right, bottom, rgb));
}

Rect draw_ellipse(Surface* s, int left, int top, int right, int bottom, std::uint32_t colour, bool filled) {
    normalize(left, top, right, bottom);
    if (Wide(right) - left < 1 || Wide(bottom) - top < 1) return {0, 0, 0, 0};
    QRectF box = ellipse_box(left, top, right, bottom);
    QPainter p;
    begin_painter(p, s, colour);
    p.setBrush(filled ? QBrush(QColor(to_rgb(colour))) : QBrush(Qt::NoBrush));
    p.drawEllipse(box);
    p.end();
    return from_qrect(s, box);
}

// The arc takes exactly the whole ellipse's pixels that lie in its sector:
// the ellipse is drawn into a mask, strip by strip so that the mask stays
// small, and each of its pixels is kept when its angle on the ellipse lies
// from the start to the end, or when it is the pixel nearest either end.
Rect draw_arc(Surface* s, int left, int top, int right, int bottom, int sx, int sy, int ex, int ey,
              std::uint32_t colour) {
    normalize(left, top, right, bottom);
    if (Wide(right) - left < 1 || Wide(bottom) - top < 1) return {0, 0, 0, 0};
    QRectF box = ellipse_box(left, top, right, bottom);
    double start = ray_parameter(box, sx, sy);
    double span = ray_parameter(box, ex, ey) - start;
    while (span <= 0) span += 360;
    while (span > 360) span -= 360;
    Rect area = clip(s, Wide(left) - 1, Wide(top) - 1, Wide(right) + 1, Wide(bottom) + 1);
    if (area.left >= area.right) return area;
    double a = std::max(box.width(), 1e-9) / 2, b = std::max(box.height(), 1e-9) / 2;
    QPointF c = box.center();
    auto end_point = [&](double degrees) {
        double t = degrees * PI / 180;
        return QPointF(c.x() + a * std::cos(t), c.y() - b * std::sin(t));
    };
    QPointF ends[2] = {end_point(start), end_point(start + span)};
    double best[2] = {1e300, 1e300};
    QPoint nearest[2] = {{-1, -1}, {-1, -1}};
    QRgb rgb = to_rgb(colour);
    constexpr int STRIP = 256;
    const int width = area.right - area.left;
    QImage mask(width, STRIP, QImage::Format_Grayscale8);
    Rect changed{0, 0, 0, 0};
    for (int y0 = area.top; y0 < area.bottom; y0 += STRIP) {
        mask.fill(0);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::white);
        pen.setWidth(0);
        p.setPen(pen);
        p.translate(-area.left, -y0);
        p.drawEllipse(box);
        p.end();
        int rows = std::min(STRIP, area.bottom - y0);
        for (int r = 0; r < rows; r++) {
            const uchar* line = mask.constScanLine(r);
            int y = y0 + r;
            for (int i = 0; i < width; i++) {
                if (!line[i]) continue;
                int x = area.left + i;
                for (int e = 0; e < 2; e++) {
                    double d = (x - ends[e].x()) * (x - ends[e].x()) + (y - ends[e].y()) * (y - ends[e].y());
                    if (d < best[e]) best[e] = d, nearest[e] = QPoint(x, y);
                }
                double angle = std::atan2((c.y() - y) / b, (x - c.x()) / a) * 180 / PI - start;
                while (angle < 0) angle += 360;
                while (angle >= 360) angle -= 360;
                if (angle > span) continue;
                s->image.setPixel(x, y, rgb);
                changed = unite(changed, Rect{x, y, x + 1, y + 1});
            }
        }
    }
    for (const QPoint& e : nearest) {
        if (e.x() < 0) continue;
        s->image.setPixel(e, rgb);
        changed = unite(changed, Rect{e.x(), e.y(), e.x() + 1, e.y() + 1});
    }
    return changed;
}

Rect set_pixel(Surface* s, int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= s->image.width() || y >= s->image.height()) return {0, 0, 0, 0};
    s->image.setPixel(x, y, to_rgb(colour));
    return {x, y, x + 1, y + 1};
}

Rect draw_text(Surface* s, int x, int y, const char* bytes, std::size_t length, int cell_width, int cell_height,
               std::uint32_t colour, int angle) {
    QString text = decode_bytes(bytes, length);
    if (text.isEmpty()) return {0, 0, 0, 0};
    QFont font = symbol_font(cell_width, cell_height);
    QFontMetricsF metrics(font);
    QRectF box(0, 0, metrics.horizontalAdvance(text), metrics.height());
    QPainter p(&s->image);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.translate(x, y);
    p.rotate(-angle);
    p.fillRect(box, Qt::white);
    p.setPen(QColor(to_rgb(colour)));
    p.setFont(font);
    p.drawText(QPointF(0, metrics.ascent()), text);
    QRectF changed = p.transform().mapRect(box);
    p.end();
    return from_qrect(s, changed);
}

}  // namespace velk::platform
