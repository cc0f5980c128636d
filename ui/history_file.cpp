#include "ui/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velk {

std::string history_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // A relative XDG_STATE_HOME is ignored and HOME is tried instead.
    if (state && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.local/state";
    } else {
        return "";
    }
    return base + "/velk/history";
}

bool make_parent_directories(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/'));
    // Starting at 1 skips the leading slash: for /a/b the calls make /a, then /a/b.
    for (std::size_t i = 1; i <= dir.size(); i++) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

namespace {

constexpr char NOT_REGULAR[] = "not a regular file";

// The entries at the file's end; `whole` when they are all the file holds.
// Opened without waiting, so that a FIFO cannot hold up the start.
std::vector<std::string> read_tail(const std::string& path, bool& whole, std::string* problem) {
    std::vector<std::string> lines;
    whole = true;
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lines;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (problem) *problem = NOT_REGULAR;
        close(fd);
        return lines;
    }
    off_t size = st.st_size;
    off_t start = size > static_cast<off_t>(HISTORY_READ_MAX) ? size - static_cast<off_t>(HISTORY_READ_MAX) : 0;
    std::string text(static_cast<std::size_t>(size - start), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = pread(fd, text.data() + got, text.size() - got, start + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    text.resize(got);
    std::size_t from = 0;
    // Read from inside the file: the first line is only the end of one.
    if (start > 0) {
        whole = false;
        std::size_t feed = text.find('\n');
        from = feed == std::string::npos ? text.size() : feed + 1;
    }
    while (from < text.size()) {
        std::size_t feed = text.find('\n', from);
        if (feed == std::string::npos) feed = text.size();
        if (feed > from) lines.emplace_back(text, from, feed - from);
        from = feed + 1;
    }
    if (lines.size() > static_cast<std::size_t>(HISTORY_LINES)) {
        whole = false;
        lines.erase(lines.begin(), lines.end() - HISTORY_LINES);
    }
    return lines;
}

}  // namespace

std::vector<std::string> read_history_lines(const std::string& path, std::string* problem) {
    bool whole;
    return read_tail(path, whole, problem);
}

namespace {

// Sessions that append and the one that trims take turns on the file: the
// trim reads and replaces it under the lock, so no line appended meanwhile
// is lost. A lock held for longer than a trim takes is not waited for.
void lock_briefly(int fd) {
    for (int tries = 0; tries < 100; tries++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
        usleep(10000);
    }
}

bool same_file(int fd, const std::string& path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

bool append_history_line(const std::string& path, const std::string& line) {
    if (path.empty() || line.empty() || line.find('\n') != std::string::npos) return false;
    if (!make_parent_directories(path)) return false;
    int fd = -1;
    // A trim that replaced the file while we waited for the lock: append to
    // the new one.
    for (int tries = 0; tries < 3; tries++) {
        if (fd >= 0) close(fd);
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        lock_briefly(fd);
        if (same_file(fd, path)) break;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    // One write, so that the entries of sessions appending at once never
    // mix.
    std::string entry = line + "\n";
    bool ok = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

void trim_history_file(const std::string& path) {
    if (path.empty()) return;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return;
    std::string target = resolved;
    std::free(resolved);
    int locked = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (locked < 0) return;
    lock_briefly(locked);
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{locked};
    bool whole;
    std::vector<std::string> lines = read_tail(target, whole, nullptr);
    struct stat st;
    if (whole || stat(target.c_str(), &st) != 0) return;
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    bool ok = fchmod(fd, st.st_mode & 07777) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) unlink(temp.c_str());
}

}  // namespace velk
