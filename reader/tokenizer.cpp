#include "reader/tokenizer.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "core/args.h"
#include "core/strings.h"
#include "core/symbols.h"

namespace velk {

namespace {

// Reused between tokens. Line tokens never exceed a line; a string source
// may hand over a longer one, which grows the buffer instead of being cut.
std::string token;

inline bool ends_plain_token(char c) { return c == '\0' || is_blank(c) || c == '(' || c == ')'; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Collects a string token; answers whether an unescaped double quote (or,
// in a string source, the end of the text) closed it.
bool collect_string(Source& src) {
    token.assign(1, '"');
    src.advance();
    if (src.is_string) {
        for (char c = src.peek(); c != '\0'; c = src.peek()) {
            src.advance();
            token += c;
            if (c == '"') return true;
        }
        token += '"';
        return true;
    }
    char previous = '"';
    for (char c = src.peek(); c != '\0'; c = src.peek()) {
        src.advance();
        if (c == '"') {
            if (previous == '\\') {
                token.back() = '"';
                previous = c;
                continue;
            }
            token += c;
            return true;
        }
        token += c;
        previous = c;
    }
    return false;
}

}  // namespace

bool is_number_token(const char* t) {
    char first = t[0];
    if (first != '+' && first != '-' && !is_digit(first)) return false;
    int i = 1;
    while (is_digit(t[i])) i++;
    if (t[i] == '.') {
        i++;
        while (is_digit(t[i])) i++;
    }
    if ((first == '+' || first == '-') && i == 1) return false;
    if (t[i] == 'e' || t[i] == 'E') {
        i++;
        if (t[i] == '+' || t[i] == '-' || is_digit(t[i])) {
            i++;
            while (is_digit(t[i])) i++;
        }
    }
    return t[i] == '\0';
}

void reserve_token(std::size_t length) { reserve_charged(token, length + 2); }

bool at_point_token(const Source& src) { return src.peek() == '.' && ends_plain_token(src.peek_second()); }

Cell* scan_token(Source& src) {
    if (src.peek() == '"') {
        bool closed = collect_string(src);
        if (closed && token.size() >= 2) {
            token.back() = '\0';
            return make_string(token.c_str() + 1);
        }
        return intern(token.c_str());
    }
    token.clear();
    for (char c = src.peek(); !ends_plain_token(c); c = src.peek()) {
        token += c;
        src.advance();
    }
    if (is_number_token(token.c_str())) return make_float(std::atof(token.c_str()));
    return intern(token.c_str());
}

}  // namespace velk
