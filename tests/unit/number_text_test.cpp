/*
 * Checks that the number formatters write the same characters as the C library. printf_of and
 * file_form_of build the expected text, sample_doubles supplies values from hand-picked edges to
 * random bit patterns, and the float test puts each through both float functions. Comparing text
 * rather than values lets NaN and negative zero be checked like other numbers.
 */
#include "reader/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velk::testing {
namespace {

std::string printf_of(const char* format, double d) {
    // The longest text asked for, %.17g of a negative number with a three-digit exponent, takes 24
    // characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, d);
    return buffer;
}

// The file form as printf and strtod give it.
std::string file_form_of(double d) {
    // The first precision that strtod reads back exactly wins: 0.1 stays 0.1, 3.14159265358979
    // needs 15 digits, and 0.1 + 0.2 needs 17, giving 0.30000000000000004.
    std::string g = printf_of("%g", d);
    // NaN equals nothing, itself included, so it can't pass the round trip; d != d lets it
    // through.
    if (std::strtod(g.c_str(), nullptr) == d || d != d) return g;
    std::string g15 = printf_of("%.15g", d);
    if (std::strtod(g15.c_str(), nullptr) == d) return g15;
    return printf_of("%.17g", d);
}

std::vector<double> sample_doubles() {
    // Several values sit where six digits round or the layout changes: 999999.4 gives 999999 but
    // 999999.6 gives 1e+06, and 1234565 is an exact tie at the sixth digit.
    std::vector<double> v = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             2.5,
                             0.1,
                             0.2,
                             0.3,
                             0.1 + 0.2,
                             1.0 / 3,
                             -2.0 / 3,
                             123.456,
                             3.14159265358979,
                             999999.0,
                             999999.4,
                             999999.5,
                             999999.6,
                             1000000.0,
                             1234565.0,
                             1234575.0,
                             9999995.0,
                             0.0001,
                             0.00009999995,
                             0.000099999,
                             0.0001234565,
                             1e15,
                             1e15 + 1,
                             999999999999999.0,
                             1e16,
                             1e16 + 2,
                             1e17,
                             9007199254740992.0,
                             9007199254740993.0,
                             123456789012345678.0,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             DBL_TRUE_MIN,
                             5e-324,
                             2.2250738585072009e-308,
                             1e-300,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    // Powers of ten and their neighbours, on both sides of every exponent
    // where the layout or the exactness of the powers changes.
    for (int e = -30; e <= 30; e++) {
        double p = std::pow(10.0, e);
        // nextafter gives the doubles just below and above the power. In six digits 9.9999949
        // stays 9.99999, while 9.999995 lies at the edge of carrying into the next power.
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p), 5 * p, 9.999995 * p, 9.9999949 * p,
                         1.5 * p, 1.234565 * p}) {
            v.push_back(x);
            v.push_back(-x);
        }
    }
    // Whole numbers, and short decimals as a program computes them.
    for (long n = -2000; n <= 2000; n++) v.push_back(static_cast<double>(n));
    // Dividing and multiplying differ in the last bits: 3 / 10.0 is the double nearest 0.3, but 3
    // * 0.1 is 0.30000000000000004 and needs 17 digits in a file.
    for (long n = 0; n < 20000; n++) {
        v.push_back(n / 10.0);
        v.push_back(n / 100.0);
        v.push_back(n / 1000.0);
        v.push_back(n * 0.1);
        v.push_back(n * 0.001);
        v.push_back(n * 7919.0);
        v.push_back(n * 1e-7);
    }
    // Doubles of every size, from their bits, and plain random ones.
    std::mt19937_64 bits(20270103);
    for (int i = 0; i < 200000; i++) {
        std::uint64_t u = bits();
        double d;
        // Copying raw bits also reaches subnormals, infinities and NaNs. The fixed seed repeats
        // the same patterns on every run.
        std::memcpy(&d, &u, sizeof d);
        v.push_back(d);
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-25, 25);
    // Raw bits seldom land where %g writes plain decimals, so these magnitudes stay below 1e25.
    for (int i = 0; i < 200000; i++) v.push_back(unit(bits) * std::pow(10.0, exponent(bits)));
    return v;
}

TEST(NumberText, FloatsAsPrintfWritesThem) {
    int wrong = 0;
    for (double d : sample_doubles()) {
        char out[NUMBER_TEXT_MAX];
        std::size_t n = float_text(out, d);
        std::string expected = printf_of("%g", d);
        ASSERT_EQ(n, std::strlen(out));
        // The short circuit counts mismatches only, and the limit of 20 messages is shared by both
        // forms; the final check on the count still fails the test for those not shown.
        if (expected != out && ++wrong <= 20)
            ADD_FAILURE() << printf_of("%.17g", d) << ": " << out << " for " << expected;
        std::size_t file_n = file_float_text(out, d);
        std::string file_expected = file_form_of(d);
        ASSERT_EQ(file_n, std::strlen(out));
        if (file_expected != out && ++wrong <= 20)
            ADD_FAILURE() << printf_of("%.17g", d) << " in a file: " << out << " for " << file_expected;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(NumberText, IntegersAsPrintfWritesThem) {
    // The smallest long has no positive counterpart, so a formatter can't simply negate it.
    for (long n : {0l, 1l, -1l, 9l, 10l, -10l, 123456789l, -2147483647l - 1, 2147483647l,
                   std::numeric_limits<long>::min(), std::numeric_limits<long>::max()}) {
        char out[NUMBER_TEXT_MAX];
        char expected[NUMBER_TEXT_MAX];
        std::snprintf(expected, sizeof expected, "%ld", n);
        EXPECT_EQ(long_text(out, n), std::strlen(expected));
        EXPECT_STREQ(out, expected);
    }
}

}  // namespace
}  // namespace velk::testing
