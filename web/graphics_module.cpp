// The graphics module's table, linked into the browser build: the same
// built-ins and rules as the desktop's, on the page's windows.

#include <emscripten.h>

#include <vector>

#include "graphics/builtins.h"
#include "graphics/gwin.h"
#include "platform/surface.h"
#include "session/gui_module.h"
#include "web/platform/window_events.h"

namespace velk {

namespace {

bool start(const GuiOptions*, char*, int) {
    // Only the first call clears the window table, so a later start leaves windows already open as
    // they are.
    static bool started = false;
    if (!started) clear_graphic_windows();
    started = true;
    return true;
}

int no_windowed_front_end(const TopLevelOptions*) { return 2; }

// clang-format off
EM_JS(void, post_picture, (int id, int number, int w, int h, const unsigned char* rgba), {
    const data = new Uint8ClampedArray(w * h * 4);
    data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
    postMessage({kind: 'picture', id, number, w, h, data}, [data.buffer]);
});
// clang-format on

}  // namespace

namespace web {

// Finds the open graphic window shown under this page id and posts its pixels. Nothing is posted
// when no window matches or its surface has no pixels yet.
void post_window_picture(std::int32_t id) {
    for (int n = 0; n < GRAPHIC_WINDOWS; n++) {
        const GraphicWindow& g = graphic_windows[n];
        if (!g.open || !g.window || page_window_id(g.window) != id) continue;
        const platform::Surface* s = g.surface;
        if (!s || s->pixels.empty()) return;
        // Filling with 255 sets every alpha byte to opaque; the loop below writes only the three
        // colour bytes.
        std::vector<unsigned char> rgba(s->pixels.size() * 4, 255);
        for (std::size_t i = 0; i < s->pixels.size(); i++) {
            // Red sits in bits 16 to 23, so 0x00FF8000 becomes the bytes 255, 128, 0, 255.
            std::uint32_t p = s->pixels[i];
            rgba[4 * i] = (p >> 16) & 0xFF;
            rgba[4 * i + 1] = (p >> 8) & 0xFF;
            rgba[4 * i + 2] = p & 0xFF;
        }
        // post_picture copies the bytes out of the heap before it returns, so the local vector can
        // go.
        post_picture(id, n, s->width, s->height, rgba.data());
        return;
    }
}

}  // namespace web

}  // namespace velk

extern "C" const velk::GuiModule* velk_gui_module() {
    using namespace velk;
    // The entries follow the order of VELK_GRAPHICS_BUILTINS, each naming its gfx::bi_ routine.
    // Being static, the table outlives the call and the returned pointer stays valid.
    static const GuiModule table = {
        GUI_MODULE_ABI,
        start,
        {
#define VELK_ENTRY(name, routine, ...) gfx::bi_##routine,
            VELK_GRAPHICS_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
        },
        nullptr,
        no_windowed_front_end,
        close_all_graphic_windows,
    };
    return &table;
}
