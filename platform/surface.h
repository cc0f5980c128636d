// Drawing surfaces: white images drawn without antialiasing. Each
// primitive covers exactly the pixels its built-in promises; every call
// answers the rectangle it may have changed, so the window can repaint it.
// The shapes are rasterized here, without any toolkit, so that every
// front end shows the same pixels; only text is drawn by the toolkit's
// fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::platform {

// Rows of 0xFFRRGGBB words, top row first (the layout of Qt's RGB32).
struct Surface {
    int width, height;
    std::vector<std::uint32_t> pixels;
};

struct Rect {
    int left, top, right, bottom;  // right and bottom excluded
};

// A colour value is 0x00BBGGRR; bits above 23 are ignored.
// A white surface; 0 x 0 when the memory cannot hold it.
Surface* make_surface(int width, int height);
void free_surface(Surface* s);
// The pixel at (x, y) as 0x00BBGGRR; -1 outside the surface.
std::int32_t surface_pixel(const Surface* s, int x, int y);
bool save_png(const Surface* s, const char* path);

// The segment without its end point.
Rect draw_line(Surface* s, int x1, int y1, int x2, int y2, std::uint32_t colour);
// Covers left to right - 1 and top to bottom - 1 (corners in either order).
Rect draw_box(Surface* s, int left, int top, int right, int bottom, std::uint32_t colour, bool filled);
// The ellipse inscribed in the box above.
Rect draw_ellipse(Surface* s, int left, int top, int right, int bottom, std::uint32_t colour, bool filled);
// The arc of that ellipse counter-clockwise (y up) from where the ray from
// its centre through (sx, sy) meets it to where the ray through (ex, ey)
// does; the whole ellipse when both rays coincide.
Rect draw_arc(Surface* s, int left, int top, int right, int bottom, int sx, int sy, int ex, int ey,
              std::uint32_t colour);
Rect set_pixel(Surface* s, int x, int y, std::uint32_t colour);
// Text whose box has its top-left corner at (x, y), on opaque white, in
// cells of cell_width x cell_height (0 width: the face's own proportions),
// turned angle degrees counter-clockwise about that corner.
Rect draw_text(Surface* s, int x, int y, const char* bytes, std::size_t length, int cell_width, int cell_height,
               std::uint32_t colour, int angle);

// The smallest rectangle holding both; an empty one counts as nothing.
Rect unite(Rect a, Rect b);
// The part of the rectangle on the surface.
Rect clip_to(const Surface* s, long long left, long long top, long long right, long long bottom);

}  // namespace velk::platform
