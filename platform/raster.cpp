// The shapes of the drawing built-ins, rasterized on the surface's pixels.
// Coordinates may lie anywhere in 32 bits: every loop runs only over the
// part of a shape that falls on the surface.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/surface.h"

namespace velk::platform {

namespace {

using Wide = long long;

std::uint32_t to_rgb(std::uint32_t colour) {
    return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

bool empty(Rect r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

Rect clip_to(const Surface* s, Wide left, Wide top, Wide right, Wide bottom) {
    left = std::max<Wide>(left, 0);
    top = std::max<Wide>(top, 0);
    right = std::min<Wide>(right, s->width);
    bottom = std::min<Wide>(bottom, s->height);
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    return {int(left), int(top), int(right), int(bottom)};
}

namespace {

Rect fill_area(Surface* s, Wide left, Wide top, Wide right, Wide bottom, std::uint32_t rgb) {
    Rect r = clip_to(s, left, top, right, bottom);
    for (int y = r.top; y < r.bottom; y++) {
        std::uint32_t* line = s->pixels.data() + std::size_t(y) * s->width;
        std::fill(line + r.left, line + r.right, rgb);
    }
    return r;
}

void put(Surface* s, int x, int y, std::uint32_t rgb) { s->pixels[std::size_t(y) * s->width + x] = rgb; }

// Corners in either order, as the rectangle they span.
void normalize(int& left, int& top, int& right, int& bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

// The ellipse through the centres of the box's outermost pixels. Row y of
// the filled ellipse holds every column the curve passes within that row's
// band, and all between; the outline is the part of a row that its two
// neighbours do not both cover, so it is closed and one pixel thin where
// it is steep or flat alike.
struct Ellipse {
    Wide left, top, right, bottom;  // the box; right and bottom excluded
    double cx, cy, a, b;            // centre and half-axes, in pixel centres

    Ellipse(int l, int t, int r, int bo) : left(l), top(t), right(r), bottom(bo) {
        cx = (double(left) + double(right - 1)) / 2;
        cy = (double(top) + double(bottom - 1)) / 2;
        a = double(right - 1 - left) / 2;
        b = double(bottom - 1 - top) / 2;
    }

    // The columns of row y, first and last; first > last outside the box.
    void span(Wide y, Wide& first, Wide& last) const {
        if (y < top || y >= bottom) {
            first = 1, last = 0;
            return;
        }
        double d = std::fabs(double(y) - cy) - 0.5;
        double half = d <= 0 ? a : a * std::sqrt(std::max(0.0, 1 - (d / b) * (d / b)));
        first = std::max<Wide>(left, Wide(std::floor(cx - half - 0.5)) + 1);
        last = std::min<Wide>(right - 1, Wide(std::ceil(cx + half + 0.5)) - 1);
    }

    // Calls f(y, first, last) for each run of the outline on rows from..to-1.
    template <class F>
    void outline(Wide from, Wide to, F f) const {
        for (Wide y = std::max(from, top); y < std::min(to, bottom); y++) {
            Wide l, r, l1, r1, l2, r2;
            span(y, l, r);
            span(y - 1, l1, r1);
            span(y + 1, l2, r2);
            Wide inner_l = std::max({l1, l2, l + 1}), inner_r = std::min({r1, r2, r - 1});
            if (l1 > r1 || l2 > r2 || inner_l > inner_r) {
                f(y, l, r);
            } else {
                f(y, l, inner_l - 1);
                f(y, inner_r + 1, r);
            }
        }
    }
};

Rect fill_run(Surface* s, Wide y, Wide first, Wide last, std::uint32_t rgb) {
    return fill_area(s, first, y, last + 1, y + 1, rgb);
}

}  // namespace

Rect unite(Rect a, Rect b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// A surface the memory cannot hold is empty: drawing on it changes nothing
// and every pixel reads as outside, since drawing failures go unreported.
Surface* make_surface(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    auto* s = new Surface{0, 0, {}};
    try {
        s->pixels.assign(std::size_t(width) * height, 0xFFFFFFFFu);
        s->width = width;
        s->height = height;
    } catch (const std::bad_alloc&) {
        s->pixels = {};
    }
    return s;
}

void free_surface(Surface* s) { delete s; }

std::int32_t surface_pixel(const Surface* s, int x, int y) {
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return -1;
    std::uint32_t p = s->pixels[std::size_t(y) * s->width + x];
    return std::int32_t(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

// Stepping along the longer axis, rounding the other, and only over the part
// of that axis the surface holds, so far-away end points cost nothing.
Rect draw_line(Surface* s, int x1, int y1, int x2, int y2, std::uint32_t colour) {
    std::uint32_t rgb = to_rgb(colour);
    Wide dx = Wide(x2) - x1, dy = Wide(y2) - y1;
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    Wide major = x_major ? dx : dy, minor = x_major ? dy : dx;
    Wide m0 = x_major ? x1 : y1, n0 = x_major ? y1 : x1;
    if (major == 0) return {0, 0, 0, 0};
    Wide step = major > 0 ? 1 : -1;
    Wide limit = x_major ? s->width : s->height;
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
        if (x < 0 || y < 0 || x >= s->width || y >= s->height) continue;
        put(s, int(x), int(y), rgb);
        changed = unite(changed, Rect{int(x), int(y), int(x) + 1, int(y) + 1});
    }
    return changed;
}

Rect draw_box(Surface* s, int left, int top, int right, int bottom, std::uint32_t colour, bool filled) {
    normalize(left, top, right, bottom);
    std::uint32_t rgb = to_rgb(colour);
    if (filled) return fill_area(s, left, top, right, bottom, rgb);
    Rect r = fill_area(s, left, top, right, Wide(top) + 1, rgb);
    r = unite(r, fill_area(s, left, Wide(bottom) - 1, right, bottom, rgb));
    r = unite(r, fill_area(s, left, top, Wide(left) + 1, bottom, rgb));
    return unite(r, fill_area(s, Wide(right) - 1, top, right, bottom, rgb));
}

Rect draw_ellipse(Surface* s, int left, int top, int right, int bottom, std::uint32_t colour, bool filled) {
    normalize(left, top, right, bottom);
    if (Wide(right) - left < 1 || Wide(bottom) - top < 1) return {0, 0, 0, 0};
    Ellipse e(left, top, right, bottom);
    std::uint32_t rgb = to_rgb(colour);
    Rect changed{0, 0, 0, 0};
    if (filled) {
        for (Wide y = std::max<Wide>(top, 0); y < std::min<Wide>(bottom, s->height); y++) {
            Wide l, r;
            e.span(y, l, r);
            changed = unite(changed, fill_run(s, y, l, r, rgb));
        }
    } else {
        e.outline(0, s->height, [&](Wide y, Wide l, Wide r) { changed = unite(changed, fill_run(s, y, l, r, rgb)); });
    }
    return changed;
}

namespace {

// A direction from the centre of the ellipse, in units of its half-axes
// and with y up, so that the ellipse is the unit circle. The sector tests
// use only exact products, never a library's trigonometry, so every
// target takes the same pixels.
struct Direction {
    double u, v;
};

double cross(Direction p, Direction q) { return p.u * q.v - p.v * q.u; }

// Counter-clockwise from `from` to `to`, both rays included; the whole
// turn when they coincide.
bool in_sector(Direction from, Direction to, Direction d) {
    double turn = cross(from, to);
    if (turn == 0 && from.u * to.u + from.v * to.v > 0) return true;
    if (turn >= 0) return cross(from, d) >= 0 && cross(d, to) >= 0;
    return !(cross(to, d) > 0 && cross(d, from) > 0);
}

}  // namespace

// The arc takes exactly the whole ellipse's pixels that lie in its sector:
// each is kept when it lies from the start ray to the end ray, or when it
// is the pixel nearest where either ray meets the ellipse.
Rect draw_arc(Surface* s, int left, int top, int right, int bottom, int sx, int sy, int ex, int ey,
              std::uint32_t colour) {
    normalize(left, top, right, bottom);
    if (Wide(right) - left < 1 || Wide(bottom) - top < 1) return {0, 0, 0, 0};
    Ellipse e(left, top, right, bottom);
    double a = std::max(e.a, 1e-9), b = std::max(e.b, 1e-9);
    auto direction = [&](double x, double y) { return Direction{(x - e.cx) / a, (e.cy - y) / b}; };
    Direction from = direction(sx, sy), to = direction(ex, ey);
    double ends[2][2];
    int k = 0;
    for (Direction d : {from, to}) {
        double length = std::sqrt(d.u * d.u + d.v * d.v);
        if (length == 0) d = {1, 0}, length = 1;
        ends[k][0] = e.cx + a * d.u / length;
        ends[k][1] = e.cy - b * d.v / length;
        k++;
    }
    double best[2] = {1e300, 1e300};
    int nearest[2][2] = {{-1, -1}, {-1, -1}};
    std::uint32_t rgb = to_rgb(colour);
    Rect changed{0, 0, 0, 0};
    e.outline(0, s->height, [&](Wide y, Wide l, Wide r) {
        for (Wide x = std::max<Wide>(l, 0); x <= std::min<Wide>(r, s->width - 1); x++) {
            for (int j = 0; j < 2; j++) {
                double d = (x - ends[j][0]) * (x - ends[j][0]) + (y - ends[j][1]) * (y - ends[j][1]);
                if (d < best[j]) best[j] = d, nearest[j][0] = int(x), nearest[j][1] = int(y);
            }
            if (!in_sector(from, to, direction(double(x), double(y)))) continue;
            put(s, int(x), int(y), rgb);
            changed = unite(changed, Rect{int(x), int(y), int(x) + 1, int(y) + 1});
        }
    });
    for (auto& p : nearest) {
        if (p[0] < 0) continue;
        put(s, p[0], p[1], rgb);
        changed = unite(changed, Rect{p[0], p[1], p[0] + 1, p[1] + 1});
    }
    return changed;
}

Rect set_pixel(Surface* s, int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return {0, 0, 0, 0};
    put(s, x, y, to_rgb(colour));
    return {x, y, x + 1, y + 1};
}

}  // namespace velk::platform
