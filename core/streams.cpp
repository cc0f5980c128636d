#include "core/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <string>

#include "core/interrupt.h"
#include "core/termination.h"

namespace velk {

namespace {

// A Ctrl-C or an ending signal waits to be served at a safe point.
inline bool signal_waiting() { return interrupt_requested == INTERRUPT_REQUESTED; }

}  // namespace

namespace {

// While a Ctrl-C waits for its safe point, a write goes on only as far as
// the peer takes bytes without waiting.
bool peer_would_wait(int fd) {
    pollfd p = {fd, POLLOUT, 0};
    return poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT);
}

}  // namespace

bool write_fully(int fd, const char* data, std::size_t n, bool may_defer, std::size_t& left) {
    left = 0;
    while (n > 0) {
        std::size_t chunk = n;
        if (may_defer && signal_waiting() && !termination_signal) {
            if (peer_would_wait(fd)) {
                left = n;
                return true;
            }
            // What a pipe that polls writable takes at once.
            chunk = std::min<std::size_t>(n, PIPE_BUF);
        }
        ssize_t w = write(fd, data, chunk);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) {
            // Asked twice to end: the peer does not drain, and the end must
            // not wait for it.
            if (termination_requests >= 2) return false;
            if (may_defer && signal_waiting() && !termination_signal) {
                left = n;
                return true;
            }
            continue;
        }
        if (w == 0) errno = EIO;
        return false;
    }
    return true;
}

#ifndef __EMSCRIPTEN__

namespace {

struct StreamCookie {
    int fd;
    bool owns_fd;
    // A pipe, a FIFO, a terminal: a read may wait for a peer.
    bool may_wait;
    // Bytes stdio handed over that a Ctrl-C left unwritten.
    std::string left;
    // The cookies of the streams not closed, which a leak checker sees
    // from here (stdio's own list of streams is not looked at).
    StreamCookie* next = nullptr;
    StreamCookie* previous = nullptr;
};

StreamCookie* open_cookies = nullptr;

void link_cookie(StreamCookie* c) {
    c->next = open_cookies;
    if (open_cookies) open_cookies->previous = c;
    open_cookies = c;
}

void unlink_cookie(StreamCookie* c) {
    if (c->previous) c->previous->next = c->next;
    if (c->next) c->next->previous = c->previous;
    if (open_cookies == c) open_cookies = c->next;
}

// Waits until `fd` has bytes or a signal waits to be served.
bool wait_readable(int fd) {
    for (;;) {
        if (signal_waiting()) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {interrupt_wakeup_fd(), POLLIN, 0}};
        int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (signal_waiting()) return false;
        if (ready < 0 && errno != EINTR) return true;  // the read says why
        if (ready > 0 && fds[0].revents) return true;
        // A wake-up left by a signal already served.
        if (ready > 0) drain_interrupt_wakeups();
    }
}

ssize_t cookie_read(void* cookie, char* buffer, std::size_t size) {
    auto* s = static_cast<StreamCookie*>(cookie);
    for (;;) {
        if (s->may_wait && !wait_readable(s->fd)) {
            errno = EINTR;
            return -1;
        }
        ssize_t n = read(s->fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
        if (signal_waiting()) return -1;
    }
}

// Writes what an earlier Ctrl-C left, then `size` more bytes; what a new
// Ctrl-C leaves is kept for the next write.
ssize_t cookie_write(void* cookie, const char* buffer, std::size_t size) {
    auto* s = static_cast<StreamCookie*>(cookie);
    std::size_t left = 0;
    try {
        if (!s->left.empty()) {
            if (!write_fully(s->fd, s->left.data(), s->left.size(), true, left)) return -1;
            if (left) {
                s->left.erase(0, s->left.size() - left);
                s->left.append(buffer, size);
                return static_cast<ssize_t>(size);
            }
            s->left.clear();
        }
        if (!write_fully(s->fd, buffer, size, true, left)) return -1;
        if (left) s->left.assign(buffer + (size - left), left);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

int cookie_close(void* cookie) {
    auto* s = static_cast<StreamCookie*>(cookie);
    std::size_t left = 0;
    bool written = s->left.empty() || write_fully(s->fd, s->left.data(), s->left.size(), false, left);
    int error = errno;
    bool closed = !s->owns_fd || close(s->fd) == 0;
    if (!written) errno = error;
    unlink_cookie(s);
    delete s;
    return written && closed ? 0 : -1;
}

constexpr cookie_io_functions_t COOKIE_FUNCTIONS = {cookie_read, cookie_write, nullptr, cookie_close};

std::FILE* stream_over(int fd, bool owns_fd, bool may_wait, const char* mode, StreamCookie** made = nullptr) {
    auto* cookie = new (std::nothrow) StreamCookie{fd, owns_fd, may_wait, {}};
    std::FILE* f = cookie ? fopencookie(cookie, mode, COOKIE_FUNCTIONS) : nullptr;
    if (f) {
        link_cookie(cookie);
        if (made) *made = cookie;
    } else {
        delete cookie;
    }
    return f;
}

}  // namespace

std::FILE* open_stream(const char* name, const char* mode) {
    bool writing = mode[0] == 'w';
    int flags = (writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_CLOEXEC;
    int fd;
    // Opening a FIFO waits for its peer: a signal to serve ends the wait.
    do fd = open(name, flags, 0666);
    while (fd < 0 && errno == EINTR && !signal_waiting());
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    std::FILE* f = stream_over(fd, true, !S_ISREG(st.st_mode), writing ? "wb" : "rb");
    if (!f) {
        int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Only the evaluating thread reaches a slot's stream: stdio need not
    // lock it at every character.
    __fsetlocking(f, FSETLOCKING_BYCALLER);
    return f;
}

namespace {
StreamCookie* stdout_cookie = nullptr;
}  // namespace

void use_resilient_stdout() {
    std::fflush(stdout);
    StreamCookie* cookie;
    std::FILE* f = stream_over(STDOUT_FILENO, false, false, "w", &cookie);
    if (!f) return;
    if (isatty(STDOUT_FILENO)) std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    stdout = f;
    stdout_cookie = cookie;
}

bool write_stdout_rest() {
    if (!stdout_cookie) return true;
    flockfile(stdout);
    std::size_t left = 0;
    std::string& rest = stdout_cookie->left;
    bool written = rest.empty() || write_fully(stdout_cookie->fd, rest.data(), rest.size(), false, left);
    if (written) rest.clear();
    funlockfile(stdout);
    return written;
}

#else

// The browser's files are in memory: nothing waits, no signal comes.
std::FILE* open_stream(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

void use_resilient_stdout() {}
bool write_stdout_rest() { return true; }

#endif

bool read_was_interrupted(std::FILE* f) {
    int error = errno;
    if (!std::ferror(f) || error != EINTR || !signal_waiting()) {
        errno = error;
        return false;
    }
    std::clearerr(f);
    return true;
}

void unread(std::FILE* f, const char* bytes, std::size_t n) {
    while (n > 0) std::ungetc(static_cast<unsigned char>(bytes[--n]), f);
}

}  // namespace velk
