#include "core/console_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace velk {

ConsoleEncoding console_encoding = ConsoleEncoding::UTF8;

namespace {

bool lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Converts with iconv a character at a time where it can: a sequence it
// cannot convert is kept byte for byte, so nothing typed or printed is lost.
std::string convert(const char* to, const char* from, std::string_view text) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    out.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char buffer[256];
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buffer, o - buffer);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: one byte goes through unchanged.
            out += *in++;
            in_left--;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

bool set_console_encoding(std::string_view name) {
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (same_ignoring_case(name, utf8)) {
            console_encoding = ConsoleEncoding::UTF8;
            return true;
        }
    for (std::string_view cp932 : {"cp932", "shift_jis", "shift-jis", "sjis"})
        if (same_ignoring_case(name, cp932)) {
            console_encoding = ConsoleEncoding::CP932;
            return true;
        }
    return false;
}

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = text[i];
        int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || (more == 1 && b < 0xC2) || (more > 0 && i + more >= text.size())) return false;
        for (int k = 1; k <= more; k++)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

bool is_cp932(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i++) {
        unsigned char b = text[i];
        if (!lead_byte(b)) continue;
        if (i + 1 >= text.size() || !trail_byte(static_cast<unsigned char>(text[i + 1]))) return false;
        i++;
    }
    return true;
}

std::string utf8_to_cp932(std::string_view text) {
    if (!is_utf8(text)) return std::string(text);
    return convert("CP932", "UTF-8", text);
}

std::string cp932_to_utf8(std::string_view text) { return convert("UTF-8", "CP932", text); }

std::string Cp932Display::feed(std::string_view piece) {
    std::string text = lead_;
    text += piece;
    lead_.clear();
    // The text starts at a character, so its lead bytes are known from the
    // start; a trail byte may be ASCII (0x5C in many kana and kanji).
    for (std::size_t k = 0; k < text.size(); k++) {
        if (!lead_byte(static_cast<unsigned char>(text[k]))) continue;
        if (k + 1 == text.size()) {
            lead_ = text.substr(k);
            text.resize(k);
            break;
        }
        k++;
    }
    return cp932_to_utf8(text);
}

std::string Cp932Display::flush() {
    std::string rest;
    rest.swap(lead_);
    return rest;
}

}  // namespace velk
