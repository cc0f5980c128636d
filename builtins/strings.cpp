#include "builtins/strings.h"

#include <bit>
#include <cstring>
#include <utility>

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
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t flags = nul_flags(chunk_word(chunk));
        return flags ? std::countr_zero(flags) / 8 : 4;
    }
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

inline Half string_half(const Cell* chain) { return {word_of(chain), TAG_STRING}; }

// The chains of the strings of at most one character, one for each code
// (0 for the empty string), shared: chains never change, and eq and equal
// compare strings by content, so no program can tell them from fresh
// ones. They lie outside the store, where the collector stops, and are
// filled in when first asked for.
Cell one_char_chains[256];

// The string of the character c; the code 0 gives the empty string.
Half one_char_string(char c) {
    Cell* chunk = &one_char_chains[static_cast<unsigned char>(c)];
    if (chunk->mark != MARK_OUTSIDE_STORE) [[unlikely]] {
        *chunk = Cell{0, TAG_SYMBOL, MARK_OUTSIDE_STORE, 0, NIL()};
        set_chunk_byte(chunk, 0, c);
    }
    return string_half(chunk);
}

// A string of the n bytes (n up to 3, none of them NUL).
Half short_string(const char* bytes, int n) {
    if (n <= 1) return one_char_string(n ? bytes[0] : '\0');
    Cell* chunk = new_cell();
    for (int i = 0; i < n; i++) set_chunk_byte(chunk, i, bytes[i]);
    set_chunk_byte(chunk, n, '\0');
    return string_half(chunk);
}

// A fresh string of n bytes (none of them NUL).
[[gnu::noinline]] Half string_of_bytes(const char* bytes, int n) {
    StringBuilder out;
    out.append_bytes(bytes, n);
    return half_of(out.finish());
}

// A string as a result cell.
inline Cell* string_result(Half h) { return carry(TAG_STRING, h.word); }

// Where recent scans of a few chains stopped. Chains never change once
// built, so a later scan of the same chain may resume at a remembered chunk
// instead of its first: a left-to-right walk by slices costs what it reads.
// Two places per chain, so that a scan which cuts out the token it has just
// stepped over goes back to the token's start, not to the chain's.
// A collection may free a chain and give its cells to another, so the
// entries hold only while reclaim_count is what it was when they were made.
struct ScanPlace {
    const Cell* chunk;    // a chunk of the chain
    std::int64_t before;  // the characters of the chain before chunk
};
struct ScanPosition {
    const Cell* chain;  // null in an unused entry
    ScanPlace places[2];
    std::int64_t length;  // the chain's length, -1 until counted
    int moved;            // the place that moved last
};
// The entry used last is looked at first and is never the one given up:
// one string scanned while a few others come and go (the tokens cut from
// it) keeps its entry.
constexpr int SCAN_POSITIONS = 4;
ScanPosition scan_positions[SCAN_POSITIONS];
unsigned long scan_positions_taken_at = 0;
ScanPosition* scan_position_latest = &scan_positions[0];
int scan_position_replaced = 1;

// Forgets every entry but `kept` (null: every one) when a collection has
// run since they were made.
inline void forget_scan_positions_after_collection(const ScanPosition* kept) {
    if (scan_positions_taken_at == reclaim_count) [[likely]]
        return;
    for (ScanPosition& p : scan_positions)
        if (&p != kept) p.chain = nullptr;
    scan_positions_taken_at = reclaim_count;
}

[[gnu::noinline]] ScanPosition* find_older_scan_position(const Cell* chain) {
    for (int i = 0; i < SCAN_POSITIONS; i++) {
        if (scan_positions[i].chain == chain) {
            scan_position_latest = &scan_positions[i];
            return scan_position_latest;
        }
    }
    return nullptr;
}

// The entry of the chain, null when it has none.
inline ScanPosition* find_scan_position(const Cell* chain) {
    forget_scan_positions_after_collection(nullptr);
    ScanPosition* latest = scan_position_latest;
    if (latest->chain == chain) [[likely]]
        return latest;
    return find_older_scan_position(chain);
}

[[gnu::noinline]] ScanPosition& new_scan_position(const Cell* chain) {
    int i = scan_position_replaced;
    if (&scan_positions[i] == scan_position_latest) i = (i + 1) % SCAN_POSITIONS;
    scan_position_replaced = (i + 1) % SCAN_POSITIONS;
    ScanPosition& p = scan_positions[i];
    p = {chain, {{chain, 0}, {chain, 0}}, -1, 0};
    scan_position_latest = &p;
    return p;
}

inline ScanPosition& scan_position(const Cell* chain) {
    ScanPosition* p = find_scan_position(chain);
    return p ? *p : new_scan_position(chain);
}

// Chains up to this long are counted afresh by strlng rather than given an
// entry, which would push out the entry of a string being scanned (the
// tokens cut from it are measured this way).
constexpr std::int64_t COUNTED_LENGTH_MAX = 32;

std::int64_t string_length(const Cell* chain) {
    ScanPosition* p = find_scan_position(chain);
    if (!p) {
        auto n = static_cast<std::int64_t>(chain_length(chain));
        if (n <= COUNTED_LENGTH_MAX) return n;
        p = &new_scan_position(chain);
        p->length = n;
    }
    if (p->length < 0) {
        const ScanPlace& last = p->places[p->places[1].before > p->places[0].before];
        p->length = last.before + static_cast<std::int64_t>(chain_length(last.chunk));
    }
    return p->length;
}

// The chunk holding position `from` (1-based) of the chain p names, found
// from the remembered place nearest before it; null when the chain ends
// before `from`. *before gets the characters before the chunk (or before
// the last chunk, when null), *count the chunk's characters.
// The place resumed from moves to the chunk found: it is where the next
// slice of a left-to-right walk starts. Without one, the place furthest on
// (the one least likely to serve again) is given up for it.
inline const Cell* chunk_at(ScanPosition& p, std::int64_t from, std::int64_t* before, int* count) {
    ScanPlace* resumed = nullptr;
    for (ScanPlace& place : p.places)
        if (place.before < from && (!resumed || place.before > resumed->before)) resumed = &place;
    const Cell* chunk = resumed ? resumed->chunk : p.chain;
    std::int64_t k = resumed ? resumed->before : 0;
    int n = chunk_chars(chunk);
    while (k + n < from && chunk->cdr_tag == TAG_CELL) {
        k += n;
        chunk = cdr_cell(chunk);
        n = chunk_chars(chunk);
    }
    *before = k;
    *count = n;
    if (k + n < from) return nullptr;
    ScanPlace* kept = resumed ? resumed : &p.places[p.places[1].before > p.places[0].before];
    *kept = {chunk, k};
    p.moved = static_cast<int>(kept - p.places);
    return chunk;
}

// The string of the character at position `at` of s (1-based; 0 and past
// the end give the empty string): the step of a scan, which takes no cell.
[[gnu::noinline]] Half char_slice(const Cell* s, std::int32_t at) {
    ScanPosition& p = scan_position(s);
    // The step of a scan most often stays in the chunk of the place that
    // moved last. No place lies between it and `at` then, so chunk_at would
    // find that chunk and leave the place as it is.
    const ScanPlace& last = p.places[p.moved];
    auto index = static_cast<std::uint64_t>(at - last.before - 1);  // within the chunk
    if (index < 4 && static_cast<int>(index) < chunk_chars(last.chunk))
        return one_char_string(chunk_byte(last.chunk, static_cast<int>(index)));
    std::int64_t k;
    int n;
    const Cell* chunk = chunk_at(p, at, &k, &n);
    return one_char_string(chunk && at > 0 ? chunk_byte(chunk, static_cast<int>(at - k - 1)) : '\0');
}

// Slices up to this long are gathered first and then laid out four bytes
// to a chunk; longer ones are built as they are walked.
constexpr int GATHERED_SLICE_MAX = 64;

// The characters from position `from` to `to` of a chain whose chunk
// `start` has k characters before it, copied as the chain is walked.
[[gnu::noinline]] Half walked_slice(const Cell* start, std::int64_t k, std::int32_t from, std::int32_t to) {
    StringBuilder out;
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
    return half_of(out.finish());
}

// The characters of s from position `from` to `to` (1-based, inclusive) as
// a string; s is rooted by the caller, the result's chain is fresh or
// shared.
[[gnu::noinline]] Half slice(const Cell* s, std::int32_t from, std::int32_t to) {
    if (from == to) return char_slice(s, from);
    ScanPosition& p = scan_position(s);
    std::int64_t k;
    int n;
    const Cell* start = chunk_at(p, from, &k, &n);
    const Cell* chunk = start;
    std::int64_t start_before = k;
    char bytes[GATHERED_SLICE_MAX + 3];
    int length = 0;
    bool gathered = true;
    if (start) {
        for (;;) {
            // The chunk's characters from position `from` to `to`.
            int first = from > k ? static_cast<int>(from - k - 1) : 0;
            int last = to - k < n ? static_cast<int>(to - k) : n;
            if (length + (last - first) > GATHERED_SLICE_MAX) {
                gathered = false;
                break;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // The chunk's four bytes moved down by `first`, laid in at
                // once; those past `last` are written over or unused.
                std::uint32_t w = chunk_word(chunk) >> (8 * first);
                std::memcpy(bytes + length, &w, 4);
                length += last - first;
            } else {
                for (int i = first; i < last; i++) bytes[length++] = chunk_byte(chunk, i);
            }
            k += n;
            if (k >= to || chunk->cdr_tag != TAG_CELL) break;
            chunk = cdr_cell(chunk);
            n = chunk_chars(chunk);
        }
    }
    Half result = !gathered    ? walked_slice(start, start_before, from, to)
                  : length < 4 ? short_string(bytes, length)
                               : string_of_bytes(bytes, length);
    // A collection while the slice was built may have freed the other
    // entries' chains; s is rooted, so its own entry still holds.
    forget_scan_positions_after_collection(&p);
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

namespace {

char last_char(const Cell* chain) {
    char last = '\0';
    each_char(chain, [&](char c) {
        last = c;
        return true;
    });
    return last;
}

}  // namespace

Cell* bi_char(Cell* args) {
    return string_result(one_char_string(static_cast<char>(index_arg(args, ERROR_ARGUMENT_TYPE) & 0xff)));
}

Half direct_char(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        return one_char_string(static_cast<char>(index_value(x, ERROR_ARGUMENT_TYPE) & 0xff));
    });
}

Cell* bi_gnc(Cell* args) { return string_result(one_char_string(chunk_byte(string_arg(args), 0))); }

Half direct_gnc(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
        return one_char_string(chunk_byte(cell_of(x.word), 0));
    });
}

Cell* bi_glc(Cell* args) { return string_result(one_char_string(last_char(string_arg(args)))); }

Half direct_glc(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
        return one_char_string(last_char(cell_of(x.word)));
    });
}

namespace {

// The positions of a slice: floats truncated, the start not negative and
// the end not before it.
void slice_bounds(Half from_arg, Half to_arg, std::int32_t& from, std::int32_t& to) {
    from = truncate_to_int(float_value(from_arg));
    // One position for both ends, the character at it, is converted once.
    to = from_arg.word == to_arg.word && from_arg.tag == to_arg.tag ? from : truncate_to_int(float_value(to_arg));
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
    return string_result(slice(s, from, to));
}

namespace {

Half substr_value(Half s, Half from_arg, Half to_arg) {
    if (s.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
    std::int32_t from, to;
    slice_bounds(from_arg, to_arg, from, to);
    return slice(cell_of(s.word), from, to);
}

[[gnu::noinline]] Half general_substr(Cell* cell, Cell* form) { return direct_three(cell, form, substr_value); }

}  // namespace

Half direct_substr(Cell* cell, Cell* form) {
    // With plain argument forms nothing runs between reading the string and
    // slicing it, so the variable or the form it was read from keeps it
    // rooted; the general shape keeps it on the value stack.
    if (Cell* a = three_argument_forms(form)) {
        Cell* b = cdr_cell(a);
        Cell* c = cdr_cell(b);
        if (is_plain_form(a) && is_plain_form(b) && is_plain_form(c)) {
            // Every argument fault is the same error, so the values are
            // checked as they are read.
            current_form = cell;
            Half s = plain_value(a);
            if (s.tag != TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
            std::int32_t from, to;
            slice_bounds(plain_value(b), plain_value(c), from, to);
            return from == to ? char_slice(cell_of(s.word), from) : slice(cell_of(s.word), from, to);
        }
    }
    return general_substr(cell, form);
}

Half direct_concat(Cell* cell, Cell* form) {
    Cell* values = eval_args(form);
    current_form = cell;
    return half_of(bi_concat(values));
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
