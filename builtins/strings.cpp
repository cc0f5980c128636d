#include "builtins/strings.h"

#include <cstring>

#include "core/args.h"
#include "core/strings.h"
#include "eval/eval.h"

namespace velk {

namespace {

// Builds a fresh chain one byte at a time, chunk by chunk, with the layout
// make_string gives. The head cell is protected from the first allocation
// to the end of the build and becomes the result cell; whoever builds must
// already have protected what it reads from.
class StringBuilder {
public:
    StringBuilder() : head_(new_cell()), keep_(head_), tail_(head_) {}
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    void append(char c) {
        if (count_ % 4 == 0) {
            Cell* chunk = new_cell();
            chunk->car_tag = 0;
            set_cdr_cell(tail_, chunk);
            tail_ = chunk;
        }
        set_chunk_byte(tail_, static_cast<int>(count_ % 4), c);
        count_++;
    }

    // Appends the first n characters of a chunk (n up to 4, none of them
    // NUL); a whole chunk landing on a chunk boundary is copied as a word.
    void append_chunk(const Cell* chunk, int n) {
        if (n == 4 && count_ % 4 == 0) {
            Cell* copy = new_cell();
            copy->car_tag = 0;
            copy->car = chunk->car;
            set_cdr_cell(tail_, copy);
            tail_ = copy;
            count_ += 4;
            return;
        }
        for (int i = 0; i < n; i++) append(chunk_byte(chunk, i));
    }

    // Appends n bytes (none of them NUL), four to a chunk where the count
    // allows.
    void append_bytes(const char* bytes, int n) {
        int i = 0;
        if (count_ % 4 == 0) {
            for (; i + 4 <= n; i += 4) {
                Cell* chunk = new_cell();
                chunk->car_tag = 0;
                std::memcpy(&chunk->car, bytes + i, 4);
                set_cdr_cell(tail_, chunk);
                tail_ = chunk;
                count_ += 4;
            }
        }
        for (; i < n; i++) append(bytes[i]);
    }

    // Appends the NUL and turns the head into the result cell.
    Cell* finish() {
        append('\0');
        set_car(head_, TAG_STRING, head_->cdr);
        set_cdr_nil(head_);
        return head_;
    }

private:
    Cell* head_;
    Protect keep_;
    Cell* tail_;
    unsigned long count_ = 0;
};

// The number of characters before the chunk's NUL (4 when it has none).
inline int chunk_chars(const Cell* chunk) {
    for (int i = 0; i < 4; i++)
        if (chunk_byte(chunk, i) == '\0') return i;
    return 4;
}

// Calls visit(chunk, n) for each chunk of a chain with its n characters
// before the NUL; stops early when visit answers false.
template <typename Visit>
void each_chunk(const Cell* chain, Visit visit) {
    for (;;) {
        if (!visit(chain, chunk_chars(chain))) return;
        if (chain->cdr_tag != TAG_CELL) return;
        chain = cdr_cell(chain);
    }
}

// Calls visit(byte) for each character of a chain, chunk by chunk, up to
// each chunk's NUL; stops early when visit answers false.
template <typename Visit>
void each_char(const Cell* chain, Visit visit) {
    for (;;) {
        for (int i = 0; i < 4; i++) {
            char c = chunk_byte(chain, i);
            if (c == '\0') break;
            if (!visit(c)) return;
        }
        if (chain->cdr_tag != TAG_CELL) return;
        chain = cdr_cell(chain);
    }
}

const Cell* string_arg(const Cell* arg) {
    if (!is_string(arg)) raise_error(ERROR_ARGUMENT_TYPE);
    return cell_of(arg->car);
}

// A string of the n bytes (n up to 3; a NUL ends it early).
Cell* short_string(const char* bytes, int n) {
    Cell* result;
    Cell* chunk;
    new_cell_pair(&result, &chunk);
    chunk->car_tag = 0;
    for (int i = 0; i < n; i++) set_chunk_byte(chunk, i, bytes[i]);
    set_chunk_byte(chunk, n, '\0');
    set_car(result, TAG_STRING, word_of(chunk));
    return result;
}

// A string of at most one character; the code 0 gives the empty string.
Cell* one_char_string(char c) { return short_string(&c, 1); }

// Where recent scans of a few chains stopped. Chains never change once
// built, so a later scan of the same chain may resume at a remembered chunk
// instead of its first: a left-to-right walk by slices costs what it reads.
// A collection may free a chain and give its cells to another, so the
// entries hold only while reclaim_count is what it was when they were made.
struct ScanPosition {
    const Cell* chain;    // null in an unused entry
    const Cell* chunk;    // a chunk of chain
    std::int64_t before;  // the characters of chain before chunk
    std::int64_t length;  // the chain's length, -1 until counted
};
constexpr int SCAN_POSITIONS = 4;
ScanPosition scan_positions[SCAN_POSITIONS];
unsigned long scan_positions_taken_at = 0;
int scan_position_replaced = 0;

ScanPosition& scan_position(const Cell* chain) {
    if (scan_positions_taken_at != reclaim_count) {
        for (ScanPosition& p : scan_positions) p.chain = nullptr;
        scan_positions_taken_at = reclaim_count;
    }
    for (ScanPosition& p : scan_positions)
        if (p.chain == chain) return p;
    ScanPosition& p = scan_positions[scan_position_replaced];
    scan_position_replaced = (scan_position_replaced + 1) % SCAN_POSITIONS;
    p = {chain, chain, 0, -1};
    return p;
}

std::int64_t string_length(const Cell* chain) {
    ScanPosition& p = scan_position(chain);
    if (p.length < 0) p.length = p.before + static_cast<std::int64_t>(chain_length(p.chunk));
    return p.length;
}

// Slices up to this long are gathered first and then laid out four bytes
// to a chunk; longer ones are built as they are walked.
constexpr int GATHERED_SLICE_MAX = 64;

// The characters of s from position `from` to `to` (1-based, inclusive) as
// a fresh string; s is rooted by the caller.
Cell* slice(const Cell* s, std::int32_t from, std::int32_t to) {
    ScanPosition& p = scan_position(s);
    // The chunks before the remembered one hold only characters before
    // `from`: the walk from the start would step over them.
    const Cell* chunk = s;
    std::int64_t k = 0;  // the characters before chunk
    if (p.before < from) {
        chunk = p.chunk;
        k = p.before;
    }
    int n = chunk_chars(chunk);
    while (k + n < from && chunk->cdr_tag == TAG_CELL) {
        k += n;
        chunk = cdr_cell(chunk);
        n = chunk_chars(chunk);
    }
    // The chunk holding `from` (or the last one) is where the next slice of
    // a left-to-right walk starts; none when the string ends before.
    const Cell* start = k + n >= from ? chunk : nullptr;
    std::int64_t start_before = k;
    char bytes[GATHERED_SLICE_MAX] = {};
    int length = 0;
    bool gathered = true;
    if (start) {
        for (;;) {
            for (int i = 0; i < n; i++) {
                std::int64_t position = k + 1 + i;
                if (position < from || position > to) continue;
                if (length == GATHERED_SLICE_MAX) gathered = false;
                if (!gathered) break;
                bytes[length++] = chunk_byte(chunk, i);
            }
            k += n;
            if (!gathered || k >= to || chunk->cdr_tag != TAG_CELL) break;
            chunk = cdr_cell(chunk);
            n = chunk_chars(chunk);
        }
    }
    Cell* result;
    if (gathered && length < 4) {
        result = short_string(bytes, length);
    } else {
        StringBuilder out;
        if (gathered) {
            out.append_bytes(bytes, length);
        } else {
            k = start_before;
            each_chunk(start, [&](const Cell* c, int count) {
                if (k + 1 >= from && k + count <= to) {
                    out.append_chunk(c, count);
                } else {
                    for (int i = 0; i < count; i++) {
                        std::int64_t position = k + 1 + i;
                        if (position >= from && position <= to) out.append(chunk_byte(c, i));
                    }
                }
                k += count;
                return k < to;
            });
        }
        result = out.finish();
    }
    // A collection while the slice was built may have freed the other
    // entries' chains; s is rooted, so its own entry still holds.
    if (scan_positions_taken_at != reclaim_count) {
        for (ScanPosition& q : scan_positions)
            if (&q != &p) q.chain = nullptr;
        scan_positions_taken_at = reclaim_count;
    }
    if (start) {
        p.chunk = start;
        p.before = start_before;
    }
    return result;
}

}  // namespace

Cell* bi_strlng(Cell* args) { return make_float(static_cast<double>(string_length(string_arg(args)))); }

Half direct_strlng(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
        return whole_float_half(string_length(cell_of(x.word)));
    });
}

Cell* bi_ascii(Cell* args) { return make_float(static_cast<unsigned char>(chunk_byte(string_arg(args), 0))); }

Half direct_ascii(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
        return whole_float_half(static_cast<unsigned char>(chunk_byte(cell_of(x.word), 0)));
    });
}

Cell* bi_char(Cell* args) { return one_char_string(static_cast<char>(index_arg(args, ERROR_ARGUMENT_TYPE) & 0xff)); }

Cell* bi_gnc(Cell* args) { return one_char_string(chunk_byte(string_arg(args), 0)); }

Cell* bi_glc(Cell* args) {
    char last = '\0';
    each_char(string_arg(args), [&](char c) {
        last = c;
        return true;
    });
    return one_char_string(last);
}

namespace {

// The positions of a slice: floats truncated, the start not negative and
// the end not before it.
void slice_bounds(Half from_arg, Half to_arg, std::int32_t& from, std::int32_t& to) {
    from = truncate_to_int(float_value(from_arg));
    to = truncate_to_int(float_value(to_arg));
    if (from < 0 || to < from) raise_error(ERROR_ARGUMENT_TYPE);
}

}  // namespace

Cell* bi_substr(Cell* args) {
    const Cell* s = string_arg(args);
    Cell* from_arg = next_arg(args);
    Cell* to_arg = next_arg(from_arg);
    std::int32_t from, to;
    slice_bounds(half_of(from_arg), half_of(to_arg), from, to);
    Protect keep(args);
    return slice(s, from, to);
}

Half direct_substr(Cell* cell, Cell* form) {
    return direct_three(cell, form, [](Half s, Half from_arg, Half to_arg) {
        if (s.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
        std::int32_t from, to;
        slice_bounds(from_arg, to_arg, from, to);
        return half_of(slice(cell_of(s.word), from, to));
    });
}

Cell* bi_concat(Cell* args) {
    Protect keep(args);
    StringBuilder out;
    if (!is_args_none(args)) {
        for (const Cell* a = args;; a = cdr_cell(a)) {
            each_chunk(string_arg(a), [&](const Cell* chunk, int n) {
                out.append_chunk(chunk, n);
                return true;
            });
            if (a->cdr_tag != TAG_CELL) break;
        }
    }
    return out.finish();
}

}  // namespace velk
