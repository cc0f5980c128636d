// Graphic windows in the browser: each is a frame on the page (graphics.js)
// with a title bar, optional scroll bars and a canvas for its drawing area.
// The worker keeps the windows' sizes itself, so every question the rules
// ask is answered at once; the page only shows the pixels it is sent and
// sends back what the user does.

#include "platform/window.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "web/platform/window_events.h"

namespace velk::platform {

// The page draws scroll bars this thick.
constexpr int SCROLL_BAR = 16;
// Repaints wait at most this long for more to join them.
constexpr double REPAINT_DELAY_MS = 16;

struct Window {
    int id;
    EventHandler proc;
    WindowStyle style;
    int width, height;  // outer size: the drawing area and the scroll bars
    int hpos, vpos;     // thumbs, 0..100
    Rect dirty;         // to repaint, in drawing-area pixels
    bool invalid;       // the repaint is owed to an event, not only to drawing
    Rect clip;          // during a Repaint event: the part being repainted
    bool in_repaint;
    bool destroyed;  // freed once the event that destroyed it returns
};

namespace {

std::vector<Window*> windows;
int next_id = 1;
double last_flush_ms = 0;

// clang-format off
EM_JS(void, post_open, (int id, const char* cls, const char* title, int w, int h, int sizable, int hscroll,
                        int vscroll, int bar), {
    postMessage({kind: 'gfx', op: 'open', id, cls: UTF8ToString(cls), title: UTF8ToString(title), w, h,
                 sizable: !!sizable, hscroll: !!hscroll, vscroll: !!vscroll, bar});
});
EM_JS(void, post_op, (int id, const char* op, int a, int b), {
    postMessage({kind: 'gfx', op: UTF8ToString(op), id, a, b});
});
// RGBA bytes, copied out of the wasm memory (shared memory cannot be
// transferred).
EM_JS(void, post_pixels, (int id, int x, int y, int w, int h, const unsigned char* rgba), {
    const data = new Uint8ClampedArray(w * h * 4);
    data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
    postMessage({kind: 'gfx', op: 'pixels', id, x, y, w, h, data}, [data.buffer]);
});
// clang-format on

bool empty(Rect r) { return r.left >= r.right || r.top >= r.bottom; }

Rect intersect(Rect a, Rect b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return empty(r) ? Rect{0, 0, 0, 0} : r;
}

Rect drawing_rect(const Window* w) {
    int cw, ch;
    client_size(w, &cw, &ch);
    return {0, 0, cw, ch};
}

void send(Window* w, const WindowEvent& m) {
    if (w && !w->destroyed && w->proc) w->proc(w, m);
}

Window* window_of(int id) {
    for (Window* w : windows)
        if (w->id == id && !w->destroyed) return w;
    return nullptr;
}

void forget(Window* w) {
    windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
    delete w;
}

void repaint(Window* w) {
    Rect area = intersect(w->dirty, drawing_rect(w));
    WindowEvent m{Event::Repaint};
    m.drawn_only = !w->invalid;
    w->dirty = {0, 0, 0, 0};
    w->invalid = false;
    if (empty(area)) return;
    w->clip = area;
    w->in_repaint = true;
    send(w, m);
    w->in_repaint = false;
    if (w->destroyed) forget(w);
}

}  // namespace

Window* create_window(const char* class_name, const char* title, int width, int height, WindowStyle style,
                      EventHandler proc) {
    auto* w = new Window{next_id++, proc, style, 1, 1, 0, 0, {0, 0, 0, 0}, false, {0, 0, 0, 0}, false, false};
    windows.push_back(w);
    post_open(w->id, class_name, title, 1, 1, style.sizable, style.hscroll, style.vscroll, SCROLL_BAR);
    send(w, {Event::Created});
    resize_window(w, width, height);
    return w;
}

// The page cascades windows by their slot beside the text window.
void place_beside_anchor(Window* w, int slot) { post_op(w->id, "place", slot, 0); }

// Showing reports the drawing area's size, as a desktop's first layout does.
void show_window(Window* w) {
    post_op(w->id, "show", 0, 0);
    send(w, {Event::Other});
    send(w, {Event::Resized});
}

void destroy_window(Window* w) {
    post_op(w->id, "destroy", 0, 0);
    w->proc = nullptr;
    w->destroyed = true;
    if (!w->in_repaint) forget(w);
}

void request_close(Window* w) { send(w, {Event::CloseRequested}); }

void client_size(const Window* w, int* width, int* height) {
    *width = std::max(0, w->width - (w->style.vscroll ? SCROLL_BAR : 0));
    *height = std::max(0, w->height - (w->style.hscroll ? SCROLL_BAR : 0));
}

// A window has at least one pixel each way.
void resize_window(Window* w, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == w->width && height == w->height) return;
    w->width = width;
    w->height = height;
    post_op(w->id, "size", width, height);
    send(w, {Event::Resized});
}

// Painted at the next wait, or the next poll while the program runs.
void invalidate(Window* w) {
    w->dirty = drawing_rect(w);
    w->invalid = true;
}

void repaint_now(Window* w, Rect area) {
    w->dirty = unite(w->dirty, area);
    if (emscripten_get_now() - last_flush_ms >= REPAINT_DELAY_MS) web::flush_windows();
}

void set_scroll_pos(Window* w, bool vertical, int pos) {
    pos = std::clamp(pos, 0, 100);
    (vertical ? w->vpos : w->hpos) = pos;
    if (vertical ? w->style.vscroll : w->style.hscroll) post_op(w->id, "thumb", vertical, pos);
}

int scroll_pos(const Window* w, bool vertical) {
    if (!(vertical ? w->style.vscroll : w->style.hscroll)) return 0;
    return vertical ? w->vpos : w->hpos;
}

}  // namespace velk::platform

namespace velk::web {

int page_window_id(const platform::Window* w) { return w->id; }

}  // namespace velk::web

namespace velk::platform {

// Sends the repainted part: the surface where it reaches, white beyond.
void paint_surface(Window* w, const Surface* s, int sx, int sy, int width, int height) {
    if (!w->in_repaint) return;
    Rect area = intersect(w->clip, {0, 0, std::max(width, 0), std::max(height, 0)});
    if (empty(area)) return;
    int aw = area.right - area.left, ah = area.bottom - area.top;
    std::vector<unsigned char> rgba(std::size_t(aw) * ah * 4, 255);
    for (int y = 0; y < ah; y++) {
        int v = sy + area.top + y;
        if (v < 0 || v >= s->height) continue;
        const std::uint32_t* row = s->pixels.data() + std::size_t(v) * s->width;
        unsigned char* out = rgba.data() + std::size_t(y) * aw * 4;
        for (int x = 0; x < aw; x++) {
            int u = sx + area.left + x;
            if (u < 0 || u >= s->width) continue;
            std::uint32_t p = row[u];
            out[4 * x] = (p >> 16) & 0xFF;
            out[4 * x + 1] = (p >> 8) & 0xFF;
            out[4 * x + 2] = p & 0xFF;
        }
    }
    post_pixels(w->id, area.left, area.top, aw, ah, rgba.data());
}

}  // namespace velk::platform

namespace velk::web {

using platform::Event;
using platform::Window;
using platform::WindowEvent;

void flush_windows() {
    platform::last_flush_ms = emscripten_get_now();
    // A repaint may open or close windows; the list is walked by id.
    std::vector<int> ids;
    for (Window* w : platform::windows) ids.push_back(w->id);
    for (int id : ids)
        if (Window* w = platform::window_of(id); w && !platform::empty(w->dirty)) platform::repaint(w);
}

void deliver_window_event(const std::int32_t* six) {
    Window* w = platform::window_of(six[0]);
    if (!w) return;
    int kind = six[1];
    if (kind < int(Event::Created) || kind > int(Event::Other)) return;
    WindowEvent m{Event(kind)};
    switch (m.type) {
    case Event::Resized:
        // Only the user's resizing of a sizable frame; the page sends the
        // outer size.
        if (w->style.sizable) platform::resize_window(w, six[2], six[3]);
        flush_windows();
        return;
    case Event::Repaint:
        platform::invalidate(w);
        flush_windows();
        return;
    case Event::HorizontalScroll:
    case Event::VerticalScroll:
        m.request = six[2];
        m.pos = std::clamp(six[3], 0, 100);
        break;
    case Event::Created: return;  // only create_window sends it
    default:
        m.x = six[2];
        m.y = six[3];
        m.buttons = six[4] & (platform::LEFT_BUTTON | platform::RIGHT_BUTTON);
        break;
    }
    platform::send(w, m);
    // What the event changed is painted before the next record, as a
    // desktop paints after the events of a batch.
    flush_windows();
}

}  // namespace velk::web
