/*
 * Feeds fuzz inputs to the interpreter one run at a time within a single process. prepare sets the
 * input cursor and resets the globals, next_line then hands the bytes to the console as lines, and
 * finish releases the run's files, arrays and storage. Runs that touch files also need
 * confine_to_scratch once, then clear_scratch before and finish after each run. The CPU timer and
 * next_line meet in out_of_time, which a signal handler sets to cut the input short.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/arrays.h"
#include "builtins/files.h"
#include "builtins/numbers.h"
#include "core/console.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/storage.h"
#include "reader/reader.h"
#include "session/registry.h"

namespace velk::fuzz {

namespace {

// Borrowed from the caller of prepare, not copied, so the bytes must outlive the run.
const std::uint8_t* input;
std::size_t input_size;
std::size_t input_pos;

// Goes into tv_nsec alone, which must stay below 1'000'000'000; a limit of a second or more would
// need tv_sec too.
constexpr long RUN_CPU_NANOSECONDS = 100'000'000;
// Arrays are never given back while a program runs; one input may not take
// more than this.
constexpr std::size_t RUN_ARRAY_BYTES = 64u << 20;

volatile std::sig_atomic_t out_of_time = 0;
timer_t deadline_timer;
bool have_timer = false;

char scratch[64];
// The directory the fuzzer started in: its relative paths (corpus,
// artifacts, -fork's work folder) must keep working, so runs enter the
// scratch folder and come back.
int home_fd = -1;
constexpr char SCRATCH_PREFIX[] = "velk-fuzz-";

void next_line() {
    if (input_pos >= input_size || out_of_time) {
        console_closed();
        return;
    }
    const std::uint8_t* start = input + input_pos;
    const void* newline = std::memchr(start, '\n', input_size - input_pos);
    std::size_t length = newline ? static_cast<const std::uint8_t*>(newline) - start : input_size - input_pos;
    // Steps over the newline even when the last line has none, so the cursor can end one past the
    // size: "ab\ncd" gives 0, 3, then 6 for size 5. Hence the >= test above.
    input_pos += length + 1;
    store_input_line(reinterpret_cast<const char*>(start), length);
}

void echo(const char* text) { std::fputs(text, stdout); }

void on_deadline(int) {
    // Two flags, because the interrupt ends only the current evaluation; this one makes next_line
    // close the console, so the remaining lines are not run.
    out_of_time = 1;
    interrupt_requested = 1;
}

// Relative names without a ".." component; the scratch folder has no
// subfolders and no links, so these stay inside it.
bool inside_scratch(const char* name) {
    if (name[0] == '/') return false;
    for (const char* p = name; *p;) {
        const char* end = std::strchr(p, '/');
        std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // Compares whole components: "a/../b" is refused, while "..b" has length 3 and passes.
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!end) break;
        p = end + 1;
    }
    return true;
}

void leave_scratch() {
    // home_fd is still -1 in a fuzzer that never called confine_to_scratch, and finish then
    // changes no directory.
    if (home_fd >= 0 && fchdir(home_fd) != 0) std::perror("fchdir");
}

void remove_folder(const char* path) {
    if (DIR* d = opendir(path)) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlinkat(dirfd(d), e->d_name, 0);
        }
        closedir(d);
    }
    rmdir(path);
}

void remove_scratch() {
    leave_scratch();
    remove_folder(scratch);
}

// A process killed by the fuzzer's timeout never runs its exit handlers:
// the folders of processes that are gone are removed by the next one.
void remove_stale_scratch() {
    DIR* d = opendir("/tmp");
    if (!d) return;
    std::size_t prefix = std::strlen(SCRATCH_PREFIX);
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, SCRATCH_PREFIX, prefix) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(e->d_name + prefix, &end, 10);
        // For "velk-fuzz-1234-abcdef" the number is 1234 and must end at the dash. Zero or a
        // negative number would make kill address process groups.
        if (pid <= 0 || *end != '-') continue;
        // Signal 0 only probes. ESRCH alone proves the process gone; EPERM means it lives under
        // another user.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::string path = std::string("/tmp/") + e->d_name;
        remove_folder(path.c_str());
    }
    closedir(d);
}

// The arrays of a run are reachable only through the array list.
void free_arrays() {
    // Reads the list's own cells, so it has to run before release_storage. The head is reset
    // afterwards so that the next run does not walk released entries.
    for (ListHead h = array_list; h.tag == TAG_CELL;) {
        Cell* entry = cell_of(h.word);
        std::free(cell_of(entry->car));
        h = {entry->cdr_tag, entry->cdr};
    }
    array_list = {TAG_SYMBOL, NIL()};
}

}  // namespace

void prepare(const std::uint8_t* data, std::size_t size) {
    input = data;
    input_size = size;
    input_pos = 0;
    set_console({std::getenv("VELK_FUZZ_ECHO") ? echo : [](const char*) {}, [] {}, next_line});
    init_stack_guard();
    fatal_flag = false;
    gc_report = false;
    interrupt_requested = 0;
    out_of_time = 0;
    // A fixed seed makes the same input replay the same way.
    random_state = 1;
    read_depth = 0;
    array_bytes_limit = RUN_ARRAY_BYTES;
    array_bytes_taken = 0;
    std::strcpy(prompt_string, ">>");
}

void start(const std::uint8_t* data, std::size_t size) {
    prepare(data, size);
    init_storage();
    init_symbols(builtin_table);
    clear_file_table();
}

void finish() {
    leave_scratch();
    close_all_files();
    free_arrays();
    release_storage();
}

void confine_to_scratch() {
    home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    remove_stale_scratch();
    // The process number in the name is what remove_stale_scratch parses; mkdtemp fills in the X's
    // in place, leaving the final path in scratch.
    std::snprintf(scratch, sizeof scratch, "/tmp/%s%ld-XXXXXX", SCRATCH_PREFIX, static_cast<long>(getpid()));
    if (!mkdtemp(scratch)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    path_filter = inside_scratch;
    std::atexit(remove_scratch);

    struct sigaction action {};
    action.sa_handler = on_deadline;
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMIN + 3, &action, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN + 3;
    // The clock counts the calling thread's CPU time, so the inputs must run on this same thread.
    have_timer = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &deadline_timer) == 0;
}

void clear_scratch() {
    // Must succeed before the loop below, which unlinks by bare name and would otherwise empty
    // whatever directory is current.
    if (chdir(scratch) != 0) {
        std::perror(scratch);
        std::exit(1);
    }
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlink(e->d_name);
        }
        closedir(d);
    }
}

void arm_deadline() {
    if (!have_timer) return;
    itimerspec spec{};
    spec.it_value.tv_nsec = RUN_CPU_NANOSECONDS;
    timer_settime(deadline_timer, 0, &spec, nullptr);
}

void disarm_deadline() {
    if (!have_timer) return;
    itimerspec spec{};
    // A zero time stops the timer. The flags are cleared only after that, so an expiry just before
    // it does not leak into the next run.
    timer_settime(deadline_timer, 0, &spec, nullptr);
    out_of_time = 0;
    interrupt_requested = 0;
}

}  // namespace velk::fuzz
