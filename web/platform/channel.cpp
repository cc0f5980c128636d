#include "web/platform/channel.h"

#include <string>

#include "web/platform/window_events.h"

namespace velk::web {

Channel channel;

// Until the graphic windows are linked in, their events are dropped.
__attribute__((weak)) void deliver_window_event(const std::int32_t*) {}

namespace {

Inbox inbox{};

std::uint32_t load_head() { return static_cast<std::uint32_t>(__atomic_load_n(&channel.head, __ATOMIC_ACQUIRE)); }

std::int32_t word_at(std::uint32_t index) { return channel.words[index % CHANNEL_WORDS]; }

// Copies `length` bytes of payload that start at word `index`.
std::string bytes_at(std::uint32_t index, std::uint32_t length) {
    std::string bytes(length, '\0');
    for (std::uint32_t i = 0; i < length; i++) {
        std::uint32_t word = static_cast<std::uint32_t>(word_at(index + i / 4));
        bytes[i] = static_cast<char>((word >> (8 * (i % 4))) & 0xff);
    }
    return bytes;
}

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
    case RECORD_UPLOAD: {
        if (payload.size() < 4) break;
        std::size_t name_length = static_cast<std::uint32_t>(int_at(payload, 0));
        std::size_t data_start = 4 + (name_length + 3) / 4 * 4;
        if (data_start > payload.size()) break;
        if (inbox.upload) inbox.upload(payload.substr(4, name_length), payload.substr(data_start));
        break;
    }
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
    default: break;  // RECORD_INTERRUPT only woke the wait
    }
}

}  // namespace

void set_inbox(const Inbox& box) { inbox = box; }

bool service_channel(double timeout_ms) {
    std::uint32_t tail = static_cast<std::uint32_t>(channel.tail);
    std::uint32_t head = load_head();
    if (head == tail && timeout_ms != 0) {
        long long ns = timeout_ms < 0 ? -1 : static_cast<long long>(timeout_ms * 1e6);
        __builtin_wasm_memory_atomic_wait32(&channel.head, static_cast<std::int32_t>(head), ns);
        head = load_head();
    }
    bool handled = false;
    while (tail != head) {
        std::int32_t type = word_at(tail);
        std::uint32_t length = static_cast<std::uint32_t>(word_at(tail + 1));
        if (length > 4u * (CHANNEL_WORDS - 2)) length = 0;  // not the page's
        std::string payload = bytes_at(tail + 2, length);
        // Consumed before it is handled: a handler may wait on the channel
        // again.
        tail += 2 + (length + 3) / 4;
        __atomic_store_n(&channel.tail, static_cast<std::int32_t>(tail), __ATOMIC_RELEASE);
        handle(type, payload);
        handled = true;
        head = load_head();
        tail = static_cast<std::uint32_t>(channel.tail);
    }
    if (handled && inbox.handled) inbox.handled();
    return handled;
}

}  // namespace velk::web
