/*
 * Maps slot numbers to streams and reports a slot's first read and write failures on standard
 * error. A program's number goes through slot_argument, then slot_stream, which checks the status.
 * The failure flags set along the way decide what close_slot answers.
 */
#include "core/filetable.h"

#include <cerrno>
#include <cstring>

#include "core/args.h"
#include "core/interrupt.h"
#include "core/streams.h"

namespace velk {

FileSlot file_table[FILE_SLOTS];

void clear_file_table() {
    // Only the status is reset; a stream still open is not closed.
    for (FileSlot& s : file_table) s.status = SLOT_FREE;
}

void close_all_files() {
    for (int slot = 0; slot < FILE_SLOTS; slot++)
        if (file_table[slot].status != SLOT_FREE) close_slot(slot);
}

namespace {

void report_write_failure(FileSlot& s, int error) {
    if (s.write_failed) return;
    s.write_failed = true;
    report_cannot_write(s.name, error);
}

}  // namespace

void report_cannot_write(const char* name, int error) {
    std::fprintf(stderr, "velk: cannot write to %s: %s\n", name, std::strerror(error));
}

void report_read_failure(int slot, int error) {
    FileSlot& s = file_table[slot];
    if (s.read_failed) return;
    s.read_failed = true;
    std::fflush(stdout);
    std::fprintf(stderr, "velk: cannot read from %s: %s\n", s.name, std::strerror(error ? error : EIO));
}

bool retry_slot_read(int slot, const char* taken, std::size_t n) {
    std::FILE* f = file_table[slot].stream;
    if (!read_was_interrupted(f)) {
        report_read_failure(slot, errno);
        return false;
    }
    // The bytes go back first, since check_interrupt may not return.
    unread(f, taken, n);
    check_interrupt();
    return true;
}

void check_slot_writes(int slot) {
    FileSlot& s = file_table[slot];
    if (std::ferror(s.stream)) report_write_failure(s, errno);
}

bool close_slot(int slot) {
    FileSlot& s = file_table[slot];
    bool writing = s.status == SLOT_WRITE;
    // Cleared so that a failing fclose that sets no errno is reported as EIO, not with a stale
    // reason.
    errno = 0;
    bool flushed = std::fclose(s.stream) == 0;
    s.status = SLOT_FREE;
    if (!writing) return !s.read_failed;
    if (!flushed) report_write_failure(s, errno ? errno : EIO);
    return !s.write_failed;
}

int slot_argument(const Cell* arg) {
    std::int32_t n = index_arg(arg, ERROR_ARGUMENT_TYPE);
    // With ten slots, 9 is kept while 10 gives -1, which slot_stream answers with null.
    return n >= 0 && n < FILE_SLOTS ? n : -1;
}

std::FILE* slot_stream(int slot, int status) {
    if (slot < 0 || file_table[slot].status != status) return nullptr;
    return file_table[slot].stream;
}

}  // namespace velk
