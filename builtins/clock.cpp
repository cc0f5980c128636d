/*
 * Copies a string into the shared prompt_string and answers the local date and time as numbers.
 * Each clock routine takes one fresh reading through a shared helper, so the parts of one answer
 * agree, but separate date and time calls can fall on either side of midnight.
 */
#include "builtins/clock.h"

#include <ctime>
#include <initializer_list>

#include "core/args.h"
#include "core/strings.h"
#include "reader/reader.h"

namespace velk {

namespace {

constexpr int PROMPT_CHUNKS = 4;  // at most 16 characters reach the prompt
// Strictly less, because the terminating NUL needs a byte after the 16 characters.
static_assert(PROMPT_CHUNKS * 4 < PROMPT_SIZE);

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

LocalTime read_local_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

// A fresh proper list of three floats. The result cell is protected while
// the elements are allocated.
Cell* three_floats(double a, double b, double c) {
    Cell* result = new_cell();
    Protect keep(result);
    Cell* link = nullptr;
    for (double x : {a, b, c}) {
        Cell* next;
        Cell* box;
        new_cell_and_box(&next, &box);
        set_car(next, TAG_FLOAT, float_word_in(box, x));
        // Each link is attached before the next allocation, so the protected result cell keeps the
        // whole chain reachable.
        if (link) {
            set_cdr_cell(link, next);
        } else {
            set_car_cell(result, next);
        }
        link = next;
    }
    return result;
}

}  // namespace

Cell* bi_promp(Cell* args) {
    if (!is_string(args)) raise_error(ERROR_ARGUMENT_TYPE);
    const Cell* chunk = cell_of(args->car);
    int n = 0;
    for (int k = 0; k < PROMPT_CHUNKS; k++) {
        int i = 0;
        for (; i < 4 && chunk_byte(chunk, i) != '\0'; i++) prompt_string[n++] = chunk_byte(chunk, i);
        // A NUL or a missing next chunk ends the copy: "abcdef" gives four bytes, then two,
        // leaving n at 6.
        if (i < 4 || chunk->cdr_tag != TAG_CELL) break;
        chunk = cdr_cell(chunk);
    }
    prompt_string[n] = '\0';
    return &t_cell;
}

Cell* bi_date(Cell*) {
    LocalTime t = read_local_time();
    return three_floats(t.year, t.month, t.day);
}

Cell* bi_time(Cell*) {
    LocalTime t = read_local_time();
    return three_floats(t.hour, t.minute, t.second);
}

// Hundredths of a second since local midnight.
Cell* bi_ontime(Cell*) {
    LocalTime t = read_local_time();
    // The integer division drops the last millisecond digit: 01:02:03.456 gives 360000 + 12000 +
    // 300 + 45 = 372345.
    return make_float(t.hour * 360000.0 + t.minute * 6000.0 + t.second * 100.0 + t.millisecond / 10);
}

}  // namespace velk
