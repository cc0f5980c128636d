/*
 * Implements arithmetic, comparison, rounding and math functions over tagged values in two
 * parallel sets of entries. The bi_ routines read a chain of evaluated arguments and return a
 * result cell. The direct_ routines take the call's cell and form, get one, two or three values
 * through direct_one, direct_two or direct_three, and return a Half. A function that has both
 * entries must give the same answer through either, so they share helpers or repeat the same
 * expressions in the same order.
 */
#include "builtins/numbers.h"

#include <cmath>

#include "core/args.h"
#include "eval/eval.h"

namespace velk {

std::uint64_t random_state = 1;

namespace {

// The multiplier is 1 modulo 4, which together with the odd increment 1 gives the generator its
// full period of 2^64. A replacement has to keep that property.
constexpr std::uint64_t RANDOM_MULTIPLIER = (0x15A4ull << 32) | 0x4E35ull;

// Anything but a float answers false.
inline bool sign_test(Half x, int sign) {
    if (x.tag != TAG_FLOAT) return false;
    double d = float_word_value(x.word);
    // -0.0 counts as zero, and a NaN answers false for all three signs because each comparison
    // with it fails.
    return sign == 0 ? d == 0 : sign > 0 ? d > 0 : d < 0;
}

// A non-float on either side answers false rather than raising an error, so greaterp and lessp can
// both be false for the same pair.
inline bool compare(Half a, Half b, bool greater) {
    if (a.tag != TAG_FLOAT || b.tag != TAG_FLOAT) return false;
    double x = float_word_value(a.word);
    double y = float_word_value(b.word);
    return greater ? x > y : x < y;
}

// Looks at the first two arguments; any further ones are ignored.
inline Cell* compare(const Cell* args, bool greater) {
    return truth(compare(half_of(args), half_of(next_arg(args)), greater));
}

// The two-argument forms of the folding routines, computed as the folds
// compute them (plus starts from 0, so -0.0 + 0 stays as the fold has it).
inline Half plus_two(Half x, Half y) {
    double a = float_value(x);
    double b = float_value(y);
    // With both arguments -0.0 this gives 0.0, as bi_plus does, while a plain a + b would give
    // -0.0.
    return float_half((0.0 + a) + b);
}
template <typename Op>
inline Half fold_two(Half x, Half y, Op op) {
    double a = float_value(x);
    double b = float_value(y);
    return float_half(op(a, b));
}

// Folds op over the arguments from the first one's value onwards.
template <typename Op>
double fold_from_first(Cell* args, Op op) {
    // The first argument is read before any test for the end of the chain. A single argument comes
    // back as its own value, so difference of 5 is 5, not -5; for 10, 3, 2 the steps are 10 - 3 =
    // 7, then 7 - 2 = 5.
    double acc = float_arg(args);
    for (Cell* c = next_arg(args); !is_args_none(c); c = next_arg(c)) acc = op(acc, float_arg(c));
    return acc;
}

// The two truncated operands of remainder and divide. A zero divisor has
// no result in integer arithmetic, so it is refused like a non-number.
void integer_operands(Cell* args, std::int32_t& a, std::int32_t& b) {
    a = truncate_to_int(float_arg(args));
    b = truncate_to_int(float_arg(next_arg(args)));
    // The test comes after truncation, so a divisor of 0.5 is refused too.
    if (b == 0) raise_error(ERROR_ARGUMENT_TYPE);
}

// Truncating division that also holds where a / b overflows (INT_MIN / -1).
inline std::int64_t int_quotient(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(a) / b; }
// The sign follows the dividend: -7 and 3 give -1. INT_MIN and -1 give 0, because the division is
// done in 64 bits.
inline std::int64_t int_remainder(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(a) % b; }

// F is a template argument of type double (*)(double), which picks the double version of each
// overloaded std function.
template <double (*F)(double)>
Cell* math1(Cell* args) {
    return make_float(F(float_arg(args)));
}

}  // namespace

Cell* bi_zerop(Cell* args) { return truth(sign_test(half_of(args), 0)); }
Cell* bi_plusp(Cell* args) { return truth(sign_test(half_of(args), 1)); }
Cell* bi_minusp(Cell* args) { return truth(sign_test(half_of(args), -1)); }
Cell* bi_greaterp(Cell* args) { return compare(args, true); }
Cell* bi_lessp(Cell* args) { return compare(args, false); }

Cell* bi_plus(Cell* args) {
    double sum = 0;
    for (Cell* c = args; !is_args_none(c); c = next_arg(c)) sum += float_arg(c);
    return make_float(sum);
}

Cell* bi_difference(Cell* args) {
    // An empty chain is answered here because fold_from_first reads a first argument
    // unconditionally.
    if (is_args_none(args)) return make_float(0);
    return make_float(fold_from_first(args, [](double a, double b) { return a - b; }));
}

Cell* bi_add1(Cell* args) { return make_float(float_arg(args) + 1.0); }
Cell* bi_sub1(Cell* args) { return make_float(float_arg(args) - 1.0); }

Cell* bi_times(Cell* args) {
    return make_float(fold_from_first(args, [](double a, double b) { return a * b; }));
}
// Divides as doubles, so a zero divisor raises no error here, unlike in remainder and divide.
Cell* bi_quotient(Cell* args) {
    return make_float(fold_from_first(args, [](double a, double b) { return a / b; }));
}

Cell* bi_remainder(Cell* args) {
    std::int32_t a, b;
    integer_operands(args, a, b);
    return make_float(static_cast<double>(int_remainder(a, b)));
}

Half direct_remainder(Cell* cell, Cell* form) {
    // Repeats the steps of integer_operands on Halfs, since that helper reads argument cells. The
    // zero test must stay ahead of int_remainder.
    return direct_two(cell, form, [](Half x, Half y) {
        std::int32_t a = truncate_to_int(float_value(x));
        std::int32_t b = truncate_to_int(float_value(y));
        if (b == 0) raise_error(ERROR_ARGUMENT_TYPE);
        return whole_float_half(int_remainder(a, b));
    });
}

// Returns one dotted pair, quotient in the car and remainder in the cdr: 17 and 5 give (3 . 2).
// INT_MIN and -1 give a quotient of 2147483648, which wraps to -2147483648, and a remainder of 0.
Cell* bi_divide(Cell* args) {
    std::int32_t a, b;
    integer_operands(args, a, b);
    Cell* pair;
    Cell* quotient_box;
    Cell* remainder_box;
    new_cell_and_two_boxes(&pair, &quotient_box, &remainder_box);
    // The quotient wraps to 32 bits like every other truncated integer.
    set_car(pair, TAG_FLOAT,
            float_word_in(quotient_box, static_cast<double>(static_cast<std::int32_t>(int_quotient(a, b)))));
    set_cdr(pair, TAG_FLOAT, float_word_in(remainder_box, static_cast<double>(int_remainder(a, b))));
    // Nothing but this local refers to the pair yet, so it stays rooted across the call to
    // carry_list.
    Protect keep(pair);
    return carry_list(pair);
}

Cell* bi_abs(Cell* args) {
    double d = float_arg(args);
    // -0.0 passes the >= test and stays -0.0; direct_abs uses the same expression and agrees.
    return make_float(d >= 0 ? d : -d);
}

Cell* bi_random(Cell* args) {
    std::int32_t n = truncate_to_int(float_arg(args));
    // Avoids a modulo by zero, and leaves the generator's state untouched.
    if (n == 0) return make_float(0);
    random_state = random_state * RANDOM_MULTIPLIER + 1;
    // Takes bits 32 to 62, since the low bits of a generator modulo a power of two repeat after
    // short periods. From state 1 the first step gives r = 0x15A4 = 5540, so an argument of 100
    // yields 40.
    std::int64_t r = static_cast<std::int64_t>((random_state >> 32) & 0x7FFFFFFF);
    // r is never negative, so the result runs from 0 to |n| - 1 even when n is negative.
    return make_float(static_cast<double>(r % n));
}

// Angles are in radians, here and in the inverse functions.
Cell* bi_sin(Cell* args) { return math1<std::sin>(args); }
Cell* bi_cos(Cell* args) { return math1<std::cos>(args); }
Cell* bi_tan(Cell* args) { return math1<std::tan>(args); }
Cell* bi_asin(Cell* args) { return math1<std::asin>(args); }
Cell* bi_acos(Cell* args) { return math1<std::acos>(args); }
Cell* bi_atan(Cell* args) { return math1<std::atan>(args); }
Cell* bi_exp(Cell* args) { return math1<std::exp>(args); }
Cell* bi_sqrt(Cell* args) { return math1<std::sqrt>(args); }
Cell* bi_log(Cell* args) { return math1<std::log>(args); }

Cell* bi_expt(Cell* args) {
    double a = float_arg(args);
    double b = float_arg(next_arg(args));
    return make_float(std::pow(a, b));
}

// Rounds down, not toward zero: 2.5 gives 2 and -2.5 gives -3. An integer comes back in its own
// argument cell, still tagged TAG_INT.
Cell* bi_truncate(Cell* args) {
    if (args->car_tag == TAG_INT) return args;
    return make_float(std::floor(float_arg(args)));
}

Cell* bi_float(Cell* args) {
    if (args->car_tag == TAG_FLOAT) return args;
    if (args->car_tag != TAG_INT) raise_error(ERROR_ARGUMENT_TYPE);
    return make_float(static_cast<double>(int_of(args->car)));
}

Half direct_abs(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        double d = float_value(x);
        return float_half(d >= 0 ? d : -d);
    });
}

Half direct_truncate(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag == TAG_INT) return x;
        return float_half(std::floor(float_value(x)));
    });
}

Half direct_float(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        if (x.tag == TAG_FLOAT) return x;
        if (x.tag != TAG_INT) raise_error(ERROR_ARGUMENT_TYPE);
        return float_half(static_cast<double>(int_of(x.word)));
    });
}

// --- direct entries

Half direct_zerop(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(sign_test(x, 0)); });
}
Half direct_plusp(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(sign_test(x, 1)); });
}
Half direct_minusp(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(sign_test(x, -1)); });
}
Half direct_greaterp(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half x, Half y) { return truth_half(compare(x, y, true)); });
}
Half direct_lessp(Cell* cell, Cell* form) {
    return direct_two(cell, form, [](Half x, Half y) { return truth_half(compare(x, y, false)); });
}
namespace {
// Three arguments are common enough for a shape of their own, kept out of
// the way of the two-argument one; `combine` computes in the fold's order.
template <typename Combine>
[[gnu::noinline]] Half fold_of_three(Cell* cell, Cell* form, Combine combine) {
    // The values are converted in argument order before combine sees them.
    return direct_three(cell, form, [combine](Half x, Half y, Half z) {
        double a = float_value(x);
        double b = float_value(y);
        double c = float_value(z);
        return float_half(combine(a, b, c));
    });
}
// A call with two arguments fails the first test and skips the second.
inline bool has_three_arguments(const Cell* form) { return !two_argument_forms(form) && three_argument_forms(form); }
}  // namespace
Half direct_plus(Cell* cell, Cell* form) {
    // The grouping must match the loop in bi_plus, because rounding depends on it: in doubles
    // (1e16 + 1) + 1 stays 1e16, while 1e16 + (1 + 1) does not.
    if (has_three_arguments(form))
        return fold_of_three(cell, form, [](double a, double b, double c) { return ((0.0 + a) + b) + c; });
    return direct_two(cell, form, plus_two);
}
Half direct_difference(Cell* cell, Cell* form) {
    return direct_two(cell, form,
                      [](Half x, Half y) { return fold_two(x, y, [](double a, double b) { return a - b; }); });
}
Half direct_times(Cell* cell, Cell* form) {
    // Grouped from the left like fold_from_first; 1e200 * 1e200 overflows to infinity before a
    // third factor of 1e-200 could bring it back.
    if (has_three_arguments(form))
        return fold_of_three(cell, form, [](double a, double b, double c) { return (a * b) * c; });
    return direct_two(cell, form,
                      [](Half x, Half y) { return fold_two(x, y, [](double a, double b) { return a * b; }); });
}
Half direct_quotient(Cell* cell, Cell* form) {
    return direct_two(cell, form,
                      [](Half x, Half y) { return fold_two(x, y, [](double a, double b) { return a / b; }); });
}
// x plus step (1 or -1). Where floats are boxed, between two shared floats
// that is a step along their array, with no arithmetic and no box.
inline Half step_float(Half x, int step) {
#if !VELK_UNBOXED_FLOATS
    if (x.tag == TAG_FLOAT) {
        // The word of a boxed float is its cell's address, so one cell forward or back is the
        // neighbouring whole number. The signed casts keep a step of -1 negative.
        Word next = x.word + static_cast<std::intptr_t>(step) * static_cast<std::intptr_t>(sizeof(Cell));
        // Both the float and its neighbour must lie in the shared array; at either end of it, or
        // for a float boxed elsewhere, the sum below is computed instead.
        if (shared_box_offset(x.word) < sizeof shared_float_boxes &&
            shared_box_offset(next) < sizeof shared_float_boxes)
            return {next, TAG_FLOAT};
    }
#endif
    return float_half(float_value(x) + step);
}

Half direct_add1(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return step_float(x, 1); });
}
Half direct_sub1(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return step_float(x, -1); });
}

}  // namespace velk
