#include "web/platform/channel.h"

#include <emscripten.h>

#include <string>

#include "core/interrupt.h"
#include "web/platform/window_events.h"

namespace velk::web {

// Until the graphic windows are linked in, their events are dropped.
__attribute__((weak)) void deliver_window_event(const std::int32_t*) {}
__attribute__((weak)) void post_window_picture(std::int32_t) {}

namespace {

Inbox inbox{};

// The ring's words, as channel.h lays them out: head, tail, the interrupt
// word, then the records. The bodies name them by number.
static_assert(CHANNEL_HEAD == 0 && CHANNEL_TAIL == 1 && CHANNEL_INTERRUPT == 2 && CHANNEL_RING == 3);
// clang-format off
EM_JS(int, channel_wait, (double timeout_ms), {
    const c = self.velkChannel;
    const head = Atomics.load(c, 0);
    if (head !== Atomics.load(c, 1) || timeout_ms === 0) return head !== Atomics.load(c, 1);
    Atomics.wait(c, 0, head, timeout_ms < 0 ? Infinity : timeout_ms);
    return Atomics.load(c, 0) !== Atomics.load(c, 1);
});

// The type and byte length of the next record; the record stays.
EM_JS(int, channel_peek, (int* type), {
    const c = self.velkChannel;
    const words = c.length - 3;
    const tail = Atomics.load(c, 1) >>> 0;
    HEAP32[type >> 2] = c[3 + tail % words];
    return c[3 + (tail + 1) % words];
});

// Copies the next record's payload out and consumes the record.
EM_JS(void, channel_take, (char* out, int length), {
    const c = self.velkChannel;
    const words = c.length - 3;
    const tail = Atomics.load(c, 1) >>> 0;
    for (let i = 0; i < length; i++) {
        HEAPU8[out + i] = (c[3 + (tail + 2 + (i >> 2)) % words] >>> (8 * (i & 3))) & 255;
    }
    Atomics.store(c, 1, (tail + 2 + ((length + 3) >> 2)) | 0);
});

EM_JS(int, channel_interrupt_pressed, (), {
    return Atomics.exchange(self.velkChannel, 2, 0);
});
// clang-format on

std::int32_t int_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

void handle(std::int32_t type, const std::string& payload) {
    switch (type) {
    case RECORD_LINE:
        if (inbox.line) inbox.line(payload);
        break;
    case RECORD_CLOSE:
        if (inbox.close) inbox.close();
        break;
    case RECORD_UPLOAD:
    case RECORD_STORE: {
        if (payload.size() < 4) break;
        std::size_t name_length = static_cast<std::uint32_t>(int_at(payload, 0));
        std::size_t data_start = 4 + (name_length + 3) / 4 * 4;
        if (data_start > payload.size()) break;
        auto to = type == RECORD_UPLOAD ? inbox.upload : inbox.store;
        if (to) to(payload.substr(4, name_length), payload.substr(data_start));
        break;
    }
    case RECORD_REMOVE:
        if (inbox.remove) inbox.remove(payload);
        break;
    case RECORD_RENAME:
        if (inbox.rename) inbox.rename(payload);
        break;
    case RECORD_WINDOW_EVENT:
        if (payload.size() >= 24) {
            std::int32_t six[6];
            for (int i = 0; i < 6; i++) six[i] = int_at(payload, 4 * static_cast<std::size_t>(i));
            deliver_window_event(six);
        }
        break;
    case RECORD_LIST_FILES:
        if (inbox.list_files) inbox.list_files(payload);
        break;
    case RECORD_DOWNLOAD:
        if (inbox.download) inbox.download(payload);
        break;
    case RECORD_PICTURE:
        if (payload.size() >= 4) post_window_picture(int_at(payload, 0));
        break;
    case RECORD_SYMBOLS:
        if (inbox.symbols) inbox.symbols(payload);
        break;
    case RECORD_INTERRUPT:
        // The wait that woke ends at its caller's safe point.
        if (take_interrupt_press()) interrupt_requested = INTERRUPT_REQUESTED;
        break;
    default: break;
    }
}

}  // namespace

void set_inbox(const Inbox& box) { inbox = box; }

bool take_interrupt_press() { return channel_interrupt_pressed() != 0; }

bool service_channel(double timeout_ms) {
    bool handled = false;
    while (channel_wait(handled ? 0 : timeout_ms)) {
        std::int32_t type = 0;
        int length = channel_peek(&type);
        if (length < 0) length = 0;
        std::string payload(static_cast<std::size_t>(length), '\0');
        // Consumed before it is handled: a handler may wait on the channel
        // again.
        channel_take(payload.data(), length);
        handle(type, payload);
        handled = true;
    }
    if (handled && inbox.handled) inbox.handled();
    return handled;
}

}  // namespace velk::web
