#include "builtins/strings.h"

#include "core/args.h"
#include "core/strings.h"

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

// A string of at most one character; the code 0 gives the empty string.
Cell* one_char_string(char c) {
    Cell* result;
    Cell* chunk;
    new_cell_pair(&result, &chunk);
    chunk->car_tag = 0;
    set_chunk_byte(chunk, 0, c);
    set_chunk_byte(chunk, 1, '\0');
    set_car(result, TAG_STRING, word_of(chunk));
    return result;
}

}  // namespace

Cell* bi_strlng(Cell* args) { return make_float(static_cast<double>(chain_length(string_arg(args)))); }

Cell* bi_ascii(Cell* args) { return make_float(static_cast<unsigned char>(chunk_byte(string_arg(args), 0))); }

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

Cell* bi_substr(Cell* args) {
    const Cell* s = string_arg(args);
    Cell* from_arg = next_arg(args);
    Cell* to_arg = next_arg(from_arg);
    if (!is_float(from_arg) || !is_float(to_arg)) raise_error(ERROR_ARGUMENT_TYPE);
    std::int32_t from = truncate_to_int(float_of(from_arg));
    std::int32_t to = truncate_to_int(float_of(to_arg));
    if (from < 0 || to < from) raise_error(ERROR_ARGUMENT_TYPE);
    Protect keep(args);
    StringBuilder out;
    // k counts the characters before the chunk; chunks wholly before the
    // start are stepped over.
    std::int64_t k = 0;
    each_chunk(s, [&](const Cell* chunk, int n) {
        if (k + n >= from) {
            if (k + 1 >= from && k + n <= to) {
                out.append_chunk(chunk, n);
            } else {
                for (int i = 0; i < n; i++) {
                    std::int64_t position = k + 1 + i;
                    if (position >= from && position <= to) out.append(chunk_byte(chunk, i));
                }
            }
        }
        k += n;
        return k < to;
    });
    return out.finish();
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
