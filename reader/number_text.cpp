#include "reader/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velk {

namespace {

// The powers of ten a double holds exactly.
constexpr int EXACT_POWERS = 23;
constexpr double POWERS_OF_TEN[EXACT_POWERS] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A positive finite double rounded to `precision` significant digits:
// digits * 10^(exponent - precision + 1), digits of exactly `precision`
// decimal digits.
struct Rounded {
    long long digits;
    int exponent;
    bool exact;  // the rounded decimal reads back as the double itself
};

// |x| * 10^shift (shift of either sign), one rounding of exact operands; false
// when the power is beyond the exact ones.
bool scaled(double x, int shift, double& out) {
    if (shift >= 0) {
        if (shift >= EXACT_POWERS) return false;
        out = x * POWERS_OF_TEN[shift];
    } else {
        if (-shift >= EXACT_POWERS) return false;
        out = x / POWERS_OF_TEN[-shift];
    }
    return true;
}

// Rounds x (positive, finite, normal) to `precision` digits (6 or 15) the
// way printf does, or answers false when the product that decides lies too
// near a half for one rounding to settle it (printf's exact arithmetic then
// decides instead).
bool round_to_digits(double x, int precision, Rounded& r) {
    int binary_exponent;
    std::frexp(x, &binary_exponent);
    // An estimate of floor(log10(x)), corrected below.
    int exponent = static_cast<int>(std::floor((binary_exponent - 1) * 0.30102999566398120));
    const long long low = static_cast<long long>(POWERS_OF_TEN[precision - 1]);
    const long long high = static_cast<long long>(POWERS_OF_TEN[precision]);
    for (int attempt = 0; attempt < 4; attempt++) {
        int shift = precision - 1 - exponent;
        double product;
        if (!scaled(x, shift, product)) return false;
        double whole = std::floor(product);
        double fraction = product - whole;
        // One rounding moved the product by at most 2^-53 of itself: a
        // fraction twice that far from a half rounds as the exact one does.
        if (std::fabs(fraction - 0.5) <= product * 0x1p-52) return false;
        long long digits = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);
        if (digits >= high) {
            exponent++;
            continue;
        }
        if (digits < low) {
            exponent--;
            continue;
        }
        double back;
        if (!scaled(static_cast<double>(digits), -shift, back)) return false;
        r = {digits, exponent, back == x};
        return true;
    }
    return false;
}

// The layout "%.<precision>g" gives the rounded number, trailing zeros
// dropped.
std::size_t lay_out(char* out, bool negative, const Rounded& r, int precision) {
    char digits[16];
    long long d = r.digits;
    for (int i = precision - 1; i >= 0; i--) {
        digits[i] = static_cast<char>('0' + d % 10);
        d /= 10;
    }
    int length = precision;
    while (length > 1 && digits[length - 1] == '0') length--;
    char* p = out;
    if (negative) *p++ = '-';
    int x = r.exponent;
    if (x >= -4 && x < precision) {
        if (x >= 0) {
            std::memcpy(p, digits, static_cast<std::size_t>(x) + 1);
            p += x + 1;
            if (length > x + 1) {
                *p++ = '.';
                std::memcpy(p, digits + x + 1, static_cast<std::size_t>(length - x - 1));
                p += length - x - 1;
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = -1; i > x; i--) *p++ = '0';
            std::memcpy(p, digits, static_cast<std::size_t>(length));
            p += length;
        }
    } else {
        *p++ = digits[0];
        if (length > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, static_cast<std::size_t>(length - 1));
            p += length - 1;
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        int e = x < 0 ? -x : x;
        if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
        *p++ = static_cast<char>('0' + e / 10 % 10);
        *p++ = static_cast<char>('0' + e % 10);
    }
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

std::size_t printf_text(char* out, const char* format, double d) {
    int n = std::snprintf(out, NUMBER_TEXT_MAX, format, d);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::size_t zero_text(char* out, double d) {
    if (std::signbit(d)) {
        std::memcpy(out, "-0", 3);
        return 2;
    }
    std::memcpy(out, "0", 2);
    return 1;
}

}  // namespace

std::size_t long_text(char* out, long n) {
    char reversed[24];
    int length = 0;
    unsigned long u = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
        reversed[length++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    char* p = out;
    if (n < 0) *p++ = '-';
    while (length) *p++ = reversed[--length];
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

std::size_t float_text(char* out, double d) {
    if (d == 0) return zero_text(out, d);
    Rounded r;
    // Infinities, NaN, subnormals and extremes are left to printf.
    if (std::isnormal(d) && round_to_digits(std::fabs(d), 6, r)) return lay_out(out, d < 0, r, 6);
    return printf_text(out, "%g", d);
}

std::size_t file_float_text(char* out, double d) {
    if (d == 0) return zero_text(out, d);
    if (std::isnormal(d)) {
        double x = std::fabs(d);
        Rounded r;
        if (round_to_digits(x, 6, r)) {
            if (r.exact) return lay_out(out, d < 0, r, 6);
            if (round_to_digits(x, 15, r) && r.exact) return lay_out(out, d < 0, r, 15);
        }
    }
    std::size_t n = printf_text(out, "%g", d);
    if (std::strtod(out, nullptr) == d || d != d) return n;
    n = printf_text(out, "%.15g", d);
    if (std::strtod(out, nullptr) == d) return n;
    return printf_text(out, "%.17g", d);
}

}  // namespace velk
