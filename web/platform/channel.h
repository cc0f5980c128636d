// The page's way to the interpreter. The worker that runs the interpreter
// blocks while it waits, so the page cannot post messages to it; instead
// the page writes records into a ring in the shared wasm memory and wakes
// the worker with Atomics.notify on `head`. A record is a type word, a
// length word (bytes) and the payload padded to whole words.
#pragma once

#include <cstdint>
#include <string>

namespace velk::web {

enum RecordType : std::int32_t {
    RECORD_LINE = 1,          // a line typed into the input line
    RECORD_INTERRUPT = 2,     // only wakes a wait; the page set the flag itself
    RECORD_UPLOAD = 3,        // name length word, name, the file's bytes
    RECORD_WINDOW_EVENT = 4,  // six int32 for the graphic windows
    RECORD_LIST_FILES = 5,    // the page wants the files of the page's file system
    RECORD_DOWNLOAD = 6,      // a path whose bytes the page wants
    RECORD_CLOSE = 7,         // the page closed the console
};

constexpr int CHANNEL_WORDS = 1 << 18;  // 1 MiB of payload

// The ring, written by the page from `head` on and read by the worker up to
// it; both counters only grow (in words, wrapping at 2^32).
struct Channel {
    std::int32_t head;
    std::int32_t tail;
    std::int32_t words[CHANNEL_WORDS];
};
extern Channel channel;

// Handles the records that have come; when there are none, first waits up
// to `timeout_ms` (negative: without limit) for one. True when a record
// was handled.
bool service_channel(double timeout_ms);

// Where the records other than window events go; set by the front end.
struct Inbox {
    void (*line)(const std::string& text);
    void (*close)();
    void (*upload)(const std::string& name, const std::string& bytes);
    void (*list_files)(const std::string& purpose);
    void (*download)(const std::string& path);
    // After records were handled: the front end shows what changed.
    void (*handled)();
};
void set_inbox(const Inbox& inbox);

}  // namespace velk::web
