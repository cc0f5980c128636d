#include "builtins/files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "builtins/windows_paths.h"
#include "core/args.h"
#include "core/console.h"
#include "core/error.h"
#include "core/filetable.h"
#include "core/interrupt.h"
#include "core/list_builder.h"
#include "core/streams.h"
#include "core/strings.h"
#include "eval/backtrace.h"
#include "eval/eval.h"
#include "reader/printer.h"
#include "reader/reader.h"

namespace velk {

bool (*path_filter)(const char* name) = nullptr;

namespace {

inline bool path_allowed(const char* name) { return !path_filter || path_filter(name); }

Cell* open_file(Cell* args, const char* mode, int status) {
    if (!is_string(args)) raise_error(ERROR_ARGUMENT_TYPE);
    int slot = 0;
    while (slot < FILE_SLOTS && file_table[slot].status != SLOT_FREE) slot++;
    if (slot == FILE_SLOTS) raise_error(ERROR_ARGUMENT_TYPE);
    char name[FILE_NAME_MAX + 1];
    chain_copy(car_cell(args), name, FILE_NAME_MAX);
    std::string path = host_path(name, status == SLOT_READ ? PathUse::READ : PathUse::WRITE);
    std::FILE* f = path_allowed(name) && path_allowed(path.c_str()) ? open_stream(path.c_str(), mode) : nullptr;
    if (!f) {
        // A FIFO's open waits for its peer; Ctrl-C ends the wait.
        check_interrupt();
        raise_error(ERROR_FILE_OPEN);
    }
    file_table[slot] = {f, status};
    static_assert(FILE_NAME_MAX <= SLOT_NAME_MAX);
    std::strcpy(file_table[slot].name, name);
    return make_float(slot);
}

std::FILE* reading_stream(const Cell* args) {
    // A number outside the table, a free slot and a slot open for writing end in the same null.
    std::FILE* f = slot_stream(slot_argument(args), SLOT_READ);
    if (!f) raise_error(ERROR_ARGUMENT_TYPE);
    return f;
}

std::FILE* writing_stream(const Cell* args) {
    std::FILE* f = slot_stream(slot_argument(args), SLOT_WRITE);
    if (!f) raise_error(ERROR_ARGUMENT_TYPE);
    return f;
}

// A pattern or directory name: chunk by chunk, stopping after the chunk that
// brings the count above 250.
std::string directory_name(const Cell* arg) {
    std::string s;
    for (const Cell* chunk = car_cell(arg);; chunk = cdr_cell(chunk)) {
        for (int i = 0; i < 4; i++) {
            char b = chunk_byte(chunk, i);
            if (b == '\0') return s;
            s += b;
        }
        // The length is tested after a whole chunk: at 248 characters the loop goes on, at 252 it
        // stops.
        if (s.size() > 250 || chunk->cdr_tag != TAG_CELL) return s;
    }
}

inline bool single_string_arg(const Cell* args) { return is_string(args) && exactly_one(args); }

}  // namespace

Cell* bi_openr(Cell* args) { return open_file(args, "rb", SLOT_READ); }
Cell* bi_openw(Cell* args) { return open_file(args, "wb", SLOT_WRITE); }

Cell* bi_close(Cell* args) {
    int slot = slot_argument(args);
    if (slot < 0 || file_table[slot].status == SLOT_FREE) raise_error(ERROR_FILE_CLOSE);
    // Closing a slot that is not open is an error; a close that fails answers nil.
    return close_slot(slot) ? &t_cell : &nil_cell;
}

Cell* bi_fread(Cell* args) {
    // Called just for its check that the slot is open for reading; the reader takes the slot
    // number.
    reading_stream(args);
    return read_line_datum(slot_argument(args));
}

// The reading and writing routines keep no argument cell once they return:
// their direct entries hand them an argument list outside the store.
template <Builtin routine>
Half direct_with_one(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half slot) {
        Cell args = outside_cell(slot);
        return half_of(routine(&args));
    });
}

Half direct_fread(Cell* cell, Cell* form) { return direct_with_one<bi_fread>(cell, form); }

// An argument list of two outside the store.
struct OutsidePair {
    Cell cells[2];
    OutsidePair(Half a, Half b) : cells{outside_cell(a), outside_cell(b)} { set_cdr_cell(&cells[0], &cells[1]); }
};

Cell* bi_freads(Cell* args) {
    std::FILE* f = reading_stream(args);
    int slot = slot_argument(args);
    for (;;) {
        // What fgets took before a failure ends where the filling starts:
        // the line feed that ends a line would have ended the read.
        std::memset(line_buffer, '\n', 256);
        if (std::fgets(line_buffer, 256, f)) break;
        if (!std::ferror(f)) return &nil_cell;
        std::size_t taken = static_cast<const char*>(std::memchr(line_buffer, '\n', 256)) - line_buffer;
        if (!retry_slot_read(slot, line_buffer, taken)) return &nil_cell;
    }
    std::size_t n = std::strlen(line_buffer);
    while (n > 0 && (line_buffer[n - 1] == '\n' || line_buffer[n - 1] == '\r')) line_buffer[--n] = '\0';
    return make_string(line_buffer);
}

Half direct_freads(Cell* cell, Cell* form) { return direct_with_one<bi_freads>(cell, form); }

Cell* bi_freadc(Cell* args) {
    std::FILE* f = reading_stream(args);
    int slot = slot_argument(args);
    int c;
    while ((c = std::fgetc(f)) == EOF) {
        if (!std::ferror(f)) return &nil_cell;
        if (!retry_slot_read(slot, nullptr, 0)) return &nil_cell;
    }
    Cell* result;
    Cell* chunk;
    new_cell_pair(&result, &chunk);
    chunk->car_tag = 0;
    chunk->car = 0;
    set_chunk_byte(chunk, 0, static_cast<char>(c));
    set_car(result, TAG_STRING, word_of(chunk));
    return result;
}

Half direct_freadc(Cell* cell, Cell* form) { return direct_with_one<bi_freadc>(cell, form); }

Cell* bi_fprint(Cell* args) {
    int slot = slot_argument(args);
    writing_stream(args);
    // Without a second argument nil is printed.
    Cell* written = print_value(slot, has_second(args) ? cdr_cell(args) : &nil_cell);
    check_slot_writes(slot);
    return written;
}

Cell* bi_fwrites(Cell* args) {
    int slot = slot_argument(args);
    writing_stream(args);
    Cell* s = next_arg(args);
    if (!is_string(s)) raise_error(ERROR_ARGUMENT_TYPE);
    print_string_chars(slot, car_cell(s));
    check_slot_writes(slot);
    return s;
}

template <Builtin routine>
Half direct_with_two(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half slot, Half value) {
        OutsidePair args(slot, value);
        return half_of(routine(args.cells));
    });
}

Half direct_fprint(Cell* cell, Cell* form) { return direct_with_two<bi_fprint>(cell, form); }
Half direct_fwrites(Cell* cell, Cell* form) { return direct_with_two<bi_fwrites>(cell, form); }

Cell* bi_fwritec(Cell* args) {
    int slot = slot_argument(args);
    std::FILE* f = writing_stream(args);
    Cell* c = next_arg(args);
    int byte;
    if (is_string(c)) {
        // Through unsigned char, so bytes from 128 up stay positive. Only the first character of
        // the string is written.
        byte = static_cast<unsigned char>(chunk_byte(car_cell(c), 0));
    } else if (is_number(c)) {
        // Keeps the low eight bits: 321 writes byte 65, and -1 writes 255.
        byte = index_arg(c, ERROR_ARGUMENT_TYPE) & 0xFF;
    } else {
        raise_error(ERROR_ARGUMENT_TYPE);
    }
    std::fputc(byte, f);
    check_slot_writes(slot);
    return c;
}

Half direct_fwritec(Cell* cell, Cell* form) { return direct_with_two<bi_fwritec>(cell, form); }

// A first line starting with "#!" names the program to run the file with.
void skip_interpreter_line(FileSlot& file) {
    int a = std::fgetc(file.stream);
    // The second character is read only after a '#', so at most two have to be put back.
    int b = a == '#' ? std::fgetc(file.stream) : EOF;
    if (a == '#' && b == '!') {
        int c;
        while ((c = std::fgetc(file.stream)) != EOF && c != '\n') {
        }
        // The skipped line is counted, so that later messages give true line numbers.
        if (c == '\n') file.lines_read++;
        return;
    }
    // Put back in reverse order, so that the first character is read first again.
    if (b != EOF) std::ungetc(b, file.stream);
    if (a != EOF) std::ungetc(a, file.stream);
}

namespace {

// Whether a line with a datum on it is still to come: a load that stopped
// before the end of its file then says so.
bool data_follow(std::FILE* f) {
    // Consumes the stream as it looks, so it belongs after the last read of the load.
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        // A ';' ends the search in this line, as the rest is a comment.
        for (char* p = line; *p && *p != ';'; p++) {
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
        }
    }
    return false;
}

std::string located(const char* name, int line, const char* what) {
    return std::string(name) + ":" + std::to_string(line) + ": " + what;
}

void tell(const char* name, int line, const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", located(name, line, what).c_str());
}

constexpr char STOPPED[] = "load stopped in the datum that starts on this line";

// load's reading and evaluating, from the slot `slot_cell` names, open for
// reading; `name` is the file's in messages. Leaves the last value in
// `last` (nil when none; rooted by nobody once this returns) and answers
// whether the file was read whole.
bool load_slot(Cell* slot_cell, const char* name, bool as_script, Cell*& last) {
    Protect keep(slot_cell);
    last = &nil_cell;
    ProtectSlot keep_last(last);
    FileSlot& file = file_table[slot_argument(slot_cell)];
    std::FILE* stream = file.stream;
    skip_interpreter_line(file);
    // Each datum is read through fread, which checks the slot again: a
    // loaded form may have closed it.
    bool reader_ended = false;
    for (;;) {
        Cell* datum = bi_fread(slot_cell);
        if (datum == &nil_cell) {
            reader_ended = true;
            break;
        }
        Protect keep_datum(datum);
        int line = file.datum_line;
        if (file.ended_open)
            tell(name, line, "warning: the datum that starts on this line is still open at the end of the file");
        Cell* value;
        try {
            LoadingAt here(name, line);
            value = eval(datum);
        } catch (const LispError&) {
            // Written after the error's report, which the top level makes.
            error_trace.push_back({false, located(name, line, STOPPED)});
            throw;
        } catch (const FatalStop&) {
            tell(name, line, STOPPED);
            throw;
        } catch (const std::bad_alloc&) {
            report_failure("Cannot get memory !!\n");
            tell(name, line, STOPPED);
            throw FatalStop{};
        }
        last = value;
        keep_last.set(last);
        if (as_script) {
            // A failure that let the computation go on ends the script here.
            if (fatal_flag && stopped_by_failure) tell(name, line, STOPPED);
            if (fatal_flag) break;
        } else {
            print_value(PRINT_CONSOLE, value);
        }
    }
    if (reader_ended && file.status == SLOT_READ && file.stream == stream) {
        int line = file.fetched_line;
        if (!std::feof(stream) && data_follow(stream))
            tell(name, line,
                 "warning: load ends at this line (blanks, an indented comment or a stray ')'); "
                 "the lines after it are not read");
    }
    // A file whose read failed was not read whole.
    bool whole = !file.read_failed;
    bi_close(slot_cell);
    return whole;
}

}  // namespace

Cell* load_file(Cell* args, bool as_script) {
    char name[FILE_NAME_MAX + 1] = "";
    if (is_string(args)) chain_copy(car_cell(args), name, FILE_NAME_MAX);
    Cell* last;
    return load_slot(bi_openr(args), name, as_script, last) ? &t_cell : &nil_cell;
}

Cell* load_text(const char* text, std::size_t length, const char* name) {
    int slot = 0;
    while (slot < FILE_SLOTS && file_table[slot].status != SLOT_FREE) slot++;
    if (slot == FILE_SLOTS) raise_error(ERROR_ARGUMENT_TYPE);
    if (length == 0) return &nil_cell;  // a stream on no bytes cannot be had
    std::FILE* f = fmemopen(const_cast<char*>(text), length, "rb");
    if (!f) raise_error(ERROR_FILE_OPEN);
    file_table[slot] = {f, SLOT_READ};
    std::snprintf(file_table[slot].name, sizeof file_table[slot].name, "%s", name);
    // The slot is the host's, not the program's: closed however the load
    // ends, unless a form of the text closed it already.
    struct CloseOnExit {
        int slot;
        std::FILE* stream;
        ~CloseOnExit() {
            if (file_table[slot].status == SLOT_READ && file_table[slot].stream == stream) close_slot(slot);
        }
    } close_on_exit{slot, f};
    Cell* last;
    load_slot(make_float(slot), name, true, last);
    return last;
}

Cell* bi_load(Cell* args) { return load_file(args, false); }

namespace {

// The plain files of `directory` whose names match `name_pattern`, in name
// order; directories and hidden files are left out.
std::vector<std::string> matching_files(const std::string& directory, const std::string& name_pattern, int flags) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (fnmatch(name_pattern.c_str(), e->d_name, flags) != 0) continue;
            std::string path = directory + "/" + e->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> files_matching(const std::string& pattern, bool windows) {
    std::string directory = ".";
    std::string name_pattern = pattern;
    if (std::size_t slash = pattern.rfind('/'); slash != std::string::npos) {
        directory = slash == 0 ? "/" : pattern.substr(0, slash);
        name_pattern = pattern.substr(slash + 1);
    }
    if (name_pattern == "*.*") name_pattern = "*";
    if (!windows) return matching_files(directory, name_pattern, 0);
    directory = host_path(directory, PathUse::READ);
    if (!path_allowed(directory.c_str())) return {};
    return matching_files(directory, name_pattern, FNM_CASEFOLD);
}

}  // namespace

// A pattern that matches nothing as given is read the Windows way, its
// folder found as host_path finds it and its names matched without regard
// to case.
Cell* bi_dir(Cell* args) {
    if (!single_string_arg(args)) raise_error(ERROR_ARGUMENT_COUNT);
    std::string pattern = directory_name(args);
    std::vector<std::string> names;
    if (path_allowed(pattern.c_str())) {
        names = files_matching(pattern, false);
        if (names.empty() && windows_paths) names = files_matching(windows_form(pattern), true);
    }
    ListBuilder found;
    for (const std::string& n : names) found.link_cell(make_string(n.c_str()));
    return found.finish();
}

Cell* bi_cd(Cell* args) {
    if (!single_string_arg(args)) raise_error(ERROR_ARGUMENT_COUNT);
    std::string name = directory_name(args);
    if (!path_allowed(name.c_str())) return &nil_cell;
    if (chdir(name.c_str()) == 0) return args;
    std::string path = host_path(name, PathUse::READ);
    return path != name && path_allowed(path.c_str()) && chdir(path.c_str()) == 0 ? args : &nil_cell;
}

}  // namespace velk
