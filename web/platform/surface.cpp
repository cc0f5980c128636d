// The browser's part of the surfaces: text, drawn by the worker's
// OffscreenCanvas in the symbol face and written into the surface's pixels
// without antialiasing (a pixel is ink when the canvas covers it at least
// half). There are no files of pictures in the page; a window's picture is
// saved from the page itself.

#include "platform/surface.h"

#include <emscripten.h>

namespace velk::platform {

namespace {

// clang-format off
// The text's bytes are UTF-8 when they are valid UTF-8, else Shift-JIS.
// A positive cell height is the font's ascent plus descent, a negative
// one its size; a positive cell width stretches the face to that average
// advance. Answers the changed rectangle in out[0..3].
EM_JS(void, canvas_text, (std::uint32_t* pixels, int sw, int sh, int x, int y, const char* bytes, int length,
                          int cell_width, int cell_height, std::uint32_t rgb, int angle, int* out), {
    const raw = HEAPU8.slice(bytes, bytes + length);
    let text;
    try { text = new TextDecoder('utf-8', {fatal: true}).decode(raw); }
    catch (e) { text = new TextDecoder('shift_jis').decode(raw); }
    out >>= 2;
    HEAP32[out] = HEAP32[out + 1] = HEAP32[out + 2] = HEAP32[out + 3] = 0;
    if (!text.length) return;
    const faces = '"IPAMincho", "IPA明朝", "IPAexMincho", "Noto Serif CJK JP", "DejaVu Serif", serif';
    const probe = new OffscreenCanvas(1, 1).getContext('2d');
    // The desktop's toolkit measures IPA Mincho by its Windows metrics
    // (ascent 1802, descent 455 of 2048), the canvas by others; the
    // desktop's are used when that face is the one drawing. It is the one
    // when W and i are as wide, as in no face that could stand in.
    probe.font = '100px ' + faces;
    const mincho = probe.measureText('W').width === 50 && probe.measureText('i').width === 50;
    const metrics = (px) => {
        if (mincho) return {ascent: px * 1802 / 2048, descent: px * 455 / 2048};
        probe.font = px + 'px ' + faces;
        const m = probe.measureText('Mg');
        return {ascent: m.fontBoundingBoxAscent, descent: m.fontBoundingBoxDescent};
    };
    let size = cell_height == 0 ? 16 : Math.min(Math.abs(cell_height), 4096);
    let m = metrics(size);
    if (cell_height > 0 && m.ascent + m.descent > 0) {
        size = Math.max(1, Math.round(size * size / (m.ascent + m.descent)));
        m = metrics(size);
    }
    probe.font = size + 'px ' + faces;
    let stretch = 1;
    if (cell_width > 0) {
        const sample = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
        const natural = probe.measureText(sample).width / sample.length;
        if (natural > 0) stretch = Math.min(4000, Math.max(1, Math.round(100 * cell_width / natural))) / 100;
    }
    const boxWidth = probe.measureText(text).width * stretch, boxHeight = m.ascent + m.descent;
    const t = -angle * Math.PI / 180, c = Math.cos(t), s = Math.sin(t);
    const corners = [[0, 0], [boxWidth, 0], [0, boxHeight], [boxWidth, boxHeight]].map(
        ([u, v]) => [x + u * c - v * s, y + u * s + v * c]);
    const left = Math.max(0, Math.floor(Math.min(...corners.map((p) => p[0]))) - 2);
    const top = Math.max(0, Math.floor(Math.min(...corners.map((p) => p[1]))) - 2);
    const right = Math.min(sw, Math.ceil(Math.max(...corners.map((p) => p[0]))) + 2);
    const bottom = Math.min(sh, Math.ceil(Math.max(...corners.map((p) => p[1]))) + 2);
    if (left >= right || top >= bottom) return;
    const w = right - left, h = bottom - top;
    const ctx = new OffscreenCanvas(w, h).getContext('2d');
    ctx.translate(x - left, y - top);
    ctx.rotate(t);
    ctx.fillStyle = 'rgb(255, 0, 0)';
    ctx.fillRect(0, 0, boxWidth, boxHeight);
    ctx.scale(stretch, 1);
    ctx.font = size + 'px ' + faces;
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = 'rgb(0, 255, 0)';
    ctx.fillText(text, 0, m.ascent);
    const mask = ctx.getImageData(0, 0, w, h).data;
    const base = pixels >> 2, ink = (0xFF000000 | rgb) >>> 0;
    for (let v = 0; v < h; v++)
        for (let u = 0; u < w; u++) {
            const i = 4 * (v * w + u);
            if (mask[i + 3] < 128) continue;
            HEAPU32[base + (top + v) * sw + left + u] = mask[i + 1] >= 128 ? ink : 0xFFFFFFFF;
        }
    HEAP32[out] = left; HEAP32[out + 1] = top; HEAP32[out + 2] = right; HEAP32[out + 3] = bottom;
});
// clang-format on

}  // namespace

bool save_png(const Surface*, const char*) { return false; }

Rect draw_text(Surface* s, int x, int y, const char* bytes, std::size_t length, int cell_width, int cell_height,
               std::uint32_t colour, int angle) {
    std::uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    if (s->pixels.empty()) return {0, 0, 0, 0};
    int out[4];
    canvas_text(s->pixels.data(), s->width, s->height, x, y, bytes, int(length), cell_width, cell_height, rgb, angle,
                out);
    return {out[0], out[1], out[2], out[3]};
}

}  // namespace velk::platform
