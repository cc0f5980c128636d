/*
 * Ties each built-in's name to the routine that carries it out, and makes errors print a form
 * before their message. A row gives the name, the kind, how the arguments arrive, the routine and,
 * for some, a direct routine as well; FSUBR rows take their arguments as forms, SUBR rows in the
 * arena or on the heap. Names may share routines, as plus and + do. Macro lists expand to rows in
 * place, so a name added to one shifts the rows after it and must be matched in BUILTIN_COUNT,
 * which leaves out the closing row with its null routine.
 */
#include "session/registry.h"

#include "builtins/arrays.h"
#include "builtins/clock.h"
#include "builtins/define.h"
#include "builtins/evaluation.h"
#include "builtins/files.h"
#include "builtins/lists.h"
#include "builtins/numbers.h"
#include "builtins/objects.h"
#include "builtins/strings.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "reader/printer.h"
#include "reader/reader.h"
#include "session/gui_loader.h"

namespace velk {

// Registration order is the oblist's order (newest first), which programs
// can read: keep it. One row a line, however long.
// clang-format off
const BuiltinEntry builtin_table[] = {
    {"eq", SUBR, ARGS_IN_ARENA, bi_eq, direct_eq},
    {"equal", SUBR, ARGS_IN_ARENA, bi_equal},
    {"eval", SUBR, ARGS_ON_HEAP, bi_eval},
    {"sread", SUBR, ARGS_ON_HEAP, bi_sread},
    {"read", SUBR, ARGS_ON_HEAP, bi_read},
    {"s2l", SUBR, ARGS_ON_HEAP, bi_s2l},
    {"print", SUBR, ARGS_ON_HEAP, bi_print},
    {"princ", SUBR, ARGS_ON_HEAP, bi_princ},
    {"apply", SUBR, ARGS_ON_HEAP, bi_apply},
    {"evlis", SUBR, ARGS_ON_HEAP, bi_evlis},
    {"mapc", SUBR, ARGS_ON_HEAP, bi_mapc},
    {"mapcar", SUBR, ARGS_ON_HEAP, bi_mapcar},
    {"mapcan", SUBR, ARGS_ON_HEAP, bi_mapcan},
    {"prog", FSUBR, ARGS_AS_FORMS, bi_prog, direct_prog},
    {"loop", FSUBR, ARGS_AS_FORMS, bi_loop, direct_loop},
    {"go", FSUBR, ARGS_AS_FORMS, bi_go, direct_go},
    {"return", SUBR, ARGS_ON_HEAP, bi_return, direct_return},
    {"cond", FSUBR, ARGS_AS_FORMS, bi_cond, direct_cond},
    {"switch", FSUBR, ARGS_AS_FORMS, bi_switch},
    {"if", FSUBR, ARGS_AS_FORMS, bi_if, direct_if},
    {"gc", SUBR, ARGS_ON_HEAP, bi_gc},
    {"bye", SUBR, ARGS_ON_HEAP, bi_bye},
    {"set", SUBR, ARGS_ON_HEAP, bi_set},
    {"setq", FSUBR, ARGS_AS_FORMS, bi_setq, direct_setq},
    {"setf", FSUBR, ARGS_AS_FORMS, bi_setf},
    {"putprop", SUBR, ARGS_ON_HEAP, bi_putprop},
    {"get", SUBR, ARGS_ON_HEAP, bi_get},
    {"getex", SUBR, ARGS_ON_HEAP, bi_getex},
    {"getfex", SUBR, ARGS_ON_HEAP, bi_getfex},
    {"getm", SUBR, ARGS_ON_HEAP, bi_getm},
    {"de", SUBR, ARGS_ON_HEAP, bi_de},
    {"df", SUBR, ARGS_ON_HEAP, bi_df},
    {"dm", SUBR, ARGS_ON_HEAP, bi_dm},
    {"catch", FSUBR, ARGS_AS_FORMS, bi_catch, direct_catch},
    {"throw", FSUBR, ARGS_AS_FORMS, bi_throw, direct_throw},
#define VELK_ACCESSOR_ENTRY(name) {#name, SUBR, ARGS_IN_ARENA, bi_##name, direct_##name},
    VELK_ACCESSORS(VELK_ACCESSOR_ENTRY)
#undef VELK_ACCESSOR_ENTRY
    {"first", SUBR, ARGS_IN_ARENA, bi_car, direct_car},
    {"second", SUBR, ARGS_IN_ARENA, bi_cadr, direct_cadr},
    {"third", SUBR, ARGS_IN_ARENA, bi_caddr, direct_caddr},
    {"fourth", SUBR, ARGS_IN_ARENA, bi_cadddr},
    {"fifth", SUBR, ARGS_ON_HEAP, bi_fifth},
    {"sixth", SUBR, ARGS_ON_HEAP, bi_sixth},
    {"seventh", SUBR, ARGS_ON_HEAP, bi_seventh},
    {"eighth", SUBR, ARGS_ON_HEAP, bi_eighth},
    {"ninth", SUBR, ARGS_ON_HEAP, bi_ninth},
    {"tenth", SUBR, ARGS_ON_HEAP, bi_tenth},
    {"nth", SUBR, ARGS_ON_HEAP, bi_nth},
    {"nthcdr", SUBR, ARGS_ON_HEAP, bi_nthcdr},
    {"cons", SUBR, ARGS_IN_ARENA, bi_cons, direct_cons},
    {"list", SUBR, ARGS_ON_HEAP, bi_list},
    {"null", SUBR, ARGS_IN_ARENA, bi_null, direct_null},
    {"listp", SUBR, ARGS_IN_ARENA, bi_listp},
    {"atom", SUBR, ARGS_IN_ARENA, bi_atom, direct_atom},
    {"symbolp", SUBR, ARGS_IN_ARENA, bi_symbolp},
    {"numberp", SUBR, ARGS_IN_ARENA, bi_numberp},
    {"stringp", SUBR, ARGS_IN_ARENA, bi_stringp},
    {"arrayp", SUBR, ARGS_ON_HEAP, bi_arrayp},
    {"objectp", SUBR, ARGS_ON_HEAP, bi_objectp},
    {"not", SUBR, ARGS_IN_ARENA, bi_null, direct_null},
    {"and", FSUBR, ARGS_AS_FORMS, bi_and, direct_and},
    {"or", FSUBR, ARGS_AS_FORMS, bi_or, direct_or},
    {"last", SUBR, ARGS_ON_HEAP, bi_last},
    {"length", SUBR, ARGS_IN_ARENA, bi_length},
    {"member", SUBR, ARGS_ON_HEAP, bi_member},
    {"copy", SUBR, ARGS_ON_HEAP, bi_copy},
    {"reverse", SUBR, ARGS_IN_ARENA, bi_reverse},
    {"append", SUBR, ARGS_ON_HEAP, bi_append},
    {"nconc", SUBR, ARGS_ON_HEAP, bi_nconc},
    {"assoc", SUBR, ARGS_ON_HEAP, bi_assoc},
    {"pair", SUBR, ARGS_ON_HEAP, bi_pair},
    {"rplaca", SUBR, ARGS_ON_HEAP, bi_rplaca, direct_rplaca},
    {"rplacd", SUBR, ARGS_ON_HEAP, bi_rplacd, direct_rplacd},
    {"delete", SUBR, ARGS_ON_HEAP, bi_delete},
    {"subst", SUBR, ARGS_ON_HEAP, bi_subst},
    {"zerop", SUBR, ARGS_IN_ARENA, bi_zerop, direct_zerop},
    {"plusp", SUBR, ARGS_IN_ARENA, bi_plusp, direct_plusp},
    {"minusp", SUBR, ARGS_IN_ARENA, bi_minusp, direct_minusp},
    {"greaterp", SUBR, ARGS_IN_ARENA, bi_greaterp, direct_greaterp},
    {">", SUBR, ARGS_IN_ARENA, bi_greaterp, direct_greaterp},
    {"lessp", SUBR, ARGS_IN_ARENA, bi_lessp, direct_lessp},
    {"<", SUBR, ARGS_IN_ARENA, bi_lessp, direct_lessp},
    {"plus", SUBR, ARGS_IN_ARENA, bi_plus, direct_plus},
    {"+", SUBR, ARGS_IN_ARENA, bi_plus, direct_plus},
    {"difference", SUBR, ARGS_IN_ARENA, bi_difference, direct_difference},
    {"-", SUBR, ARGS_IN_ARENA, bi_difference, direct_difference},
    {"add1", SUBR, ARGS_IN_ARENA, bi_add1, direct_add1},
    {"++", SUBR, ARGS_IN_ARENA, bi_add1, direct_add1},
    {"sub1", SUBR, ARGS_IN_ARENA, bi_sub1, direct_sub1},
    {"--", SUBR, ARGS_IN_ARENA, bi_sub1, direct_sub1},
    {"times", SUBR, ARGS_IN_ARENA, bi_times, direct_times},
    {"*", SUBR, ARGS_IN_ARENA, bi_times, direct_times},
    {"quotient", SUBR, ARGS_IN_ARENA, bi_quotient, direct_quotient},
    {"/", SUBR, ARGS_IN_ARENA, bi_quotient, direct_quotient},
    {"remainder", SUBR, ARGS_IN_ARENA, bi_remainder, direct_remainder},
    {"%", SUBR, ARGS_IN_ARENA, bi_remainder, direct_remainder},
    {"divide", SUBR, ARGS_IN_ARENA, bi_divide},
    {"abs", SUBR, ARGS_IN_ARENA, bi_abs},
    {"random", SUBR, ARGS_IN_ARENA, bi_random},
    {"sin", SUBR, ARGS_IN_ARENA, bi_sin},
    {"cos", SUBR, ARGS_IN_ARENA, bi_cos},
    {"tan", SUBR, ARGS_IN_ARENA, bi_tan},
    {"asin", SUBR, ARGS_IN_ARENA, bi_asin},
    {"acos", SUBR, ARGS_IN_ARENA, bi_acos},
    {"atan", SUBR, ARGS_IN_ARENA, bi_atan},
    {"expt", SUBR, ARGS_IN_ARENA, bi_expt},
    {"exp", SUBR, ARGS_IN_ARENA, bi_exp},
    {"sqrt", SUBR, ARGS_IN_ARENA, bi_sqrt},
    {"log", SUBR, ARGS_IN_ARENA, bi_log},
    {"truncate", SUBR, ARGS_IN_ARENA, bi_truncate},
    {"float", SUBR, ARGS_IN_ARENA, bi_float},
    {"make-array", SUBR, ARGS_ON_HEAP, bi_make_array},
    {"vector", SUBR, ARGS_ON_HEAP, bi_vector},
    {"aref", SUBR, ARGS_ON_HEAP, bi_aref, direct_aref},
#define VELK_ENTRY(name) {#name, SUBR, ARGS_ON_HEAP, bi_##name},
    VELK_FILE_BUILTINS(VELK_ENTRY)
    VELK_STRING_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
    {"class", SUBR, ARGS_ON_HEAP, bi_class},
    {"instance", SUBR, ARGS_ON_HEAP, bi_instance},
    {"add_imethod", SUBR, ARGS_ON_HEAP, bi_add_imethod},
    {"add_cmethod", SUBR, ARGS_ON_HEAP, bi_add_cmethod},
    {"gcmsg", SUBR, ARGS_ON_HEAP, bi_gcmsg},
    {"promp", SUBR, ARGS_ON_HEAP, bi_promp},
    {"date", SUBR, ARGS_ON_HEAP, bi_date},
    {"time", SUBR, ARGS_ON_HEAP, bi_time},
    {"ontime", SUBR, ARGS_ON_HEAP, bi_ontime},
#define VELK_ENTRY(name) {#name, SUBR, ARGS_ON_HEAP, bi_##name},
    VELK_GRAPHICS_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
    {"", SUBR, ARGS_ON_HEAP, nullptr},
};
// clang-format on

static_assert(sizeof builtin_table / sizeof builtin_table[0] == BUILTIN_COUNT + 1);

namespace {
// An error's report starts with the form applied last. Installed when the
// program starts, so even a failure while the symbols are set up prints
// it: the core's reporter is constant-initialized, before any of this.
void report_with_form(ErrorCode code, Cell* form) {
    // Only the car half of the cell is printed, so the form has to sit in the car, as a value does
    // in an argument cell. A car holding the list of car and 5 comes out as "( car 5 ) ": the
    // opening bracket, each element with its space, then the closing bracket for the nil tail. In
    // this mode strings are written without their quotes, and no file slot is involved, so the
    // report reaches the console even when the program was printing to a file. The returned cell
    // is the one passed in and is not needed.
    print_value(PRINT_CONSOLE, form);
    // This has to follow the form: PRINT_CONSOLE has just ended it with a line feed, so the
    // message starts on a line of its own, whereas PRINT_INLINE would run the two together. The
    // code is used nowhere else in this function, so without this call an error would show its
    // form and never say what went wrong.
    report_message(code);
}
// The assignment is the purpose here and the bool only a carrier for it: the comma operator stores
// the function, then yields true. Nothing reads the variable, hence maybe_unused. The order in
// which dynamic initializers of different source files run is not fixed, so this relies on
// error_reporter having a constant initial value; if it were set by an initializer of its own,
// that one could run later and put the old reporter back. Going through a pointer also lets the
// code that raises errors print a form without naming the printer.
[[maybe_unused]] const bool reporter_installed = (error_reporter = report_with_form, true);
}  // namespace

}  // namespace velk
