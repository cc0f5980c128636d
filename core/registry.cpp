/*
 * Ties each name a program can call to the C++ code that runs it. Every named row gives the name,
 * its kind (SUBR or FSUBR) and a general handler; some rows add a direct handler as a fourth
 * field, and the rows that omit it leave that field empty. Two names may share handlers: "null"
 * and "not" both run bi_null and direct_null. Accessors, files, strings and graphics are spliced
 * in by list macros that build the row from one word, which serves as both the program's name and
 * the suffix of its bi_ function, so a word added to such a list needs a function to match.
 */
#include "core/registry.h"

#include "builtins/arrays.h"
#include "builtins/clock.h"
#include "builtins/files.h"
#include "builtins/graphics.h"
#include "builtins/lists.h"
#include "builtins/numbers.h"
#include "builtins/strings.h"
#include "eval/control.h"
#include "eval/define.h"
#include "eval/eval.h"
#include "eval/object.h"
#include "reader/printer.h"
#include "reader/reader.h"

namespace velk {

// Registration order is the oblist's order (newest first), which programs
// can read: keep it.
const BuiltinEntry builtin_table[] = {
    {"eq", SUBR, bi_eq, direct_eq},
    {"equal", SUBR, bi_equal},
    {"eval", SUBR, bi_eval},
    {"sread", SUBR, bi_sread},
    {"read", SUBR, bi_read},
    {"s2l", SUBR, bi_s2l},
    {"print", SUBR, bi_print},
    {"princ", SUBR, bi_princ},
    {"apply", SUBR, bi_apply},
    {"evlis", SUBR, bi_evlis},
    {"mapc", SUBR, bi_mapc},
    {"mapcar", SUBR, bi_mapcar},
    {"mapcan", SUBR, bi_mapcan},
    {"prog", FSUBR, bi_prog, direct_prog},
    {"loop", FSUBR, bi_loop, direct_loop},
    {"go", FSUBR, bi_go, direct_go},
    {"return", SUBR, bi_return, direct_return},
    {"cond", FSUBR, bi_cond, direct_cond},
    {"switch", FSUBR, bi_switch},
    {"if", FSUBR, bi_if, direct_if},
    {"gc", SUBR, bi_gc},
    {"bye", SUBR, bi_bye},
    {"set", SUBR, bi_set},
    {"setq", FSUBR, bi_setq, direct_setq},
    {"setf", FSUBR, bi_setf},
    {"putprop", SUBR, bi_putprop},
    {"get", SUBR, bi_get},
    {"getex", SUBR, bi_getex},
    {"getfex", SUBR, bi_getfex},
    {"getm", SUBR, bi_getm},
    {"de", SUBR, bi_de},
    {"df", SUBR, bi_df},
    {"dm", SUBR, bi_dm},
    {"catch", FSUBR, bi_catch, direct_catch},
    {"throw", FSUBR, bi_throw, direct_throw},
#define VELK_ACCESSOR_ENTRY(name) {#name, SUBR, bi_##name, direct_##name},
    VELK_ACCESSORS(VELK_ACCESSOR_ENTRY)
#undef VELK_ACCESSOR_ENTRY
    {"first", SUBR, bi_car, direct_car},
    {"second", SUBR, bi_cadr, direct_cadr},
    {"third", SUBR, bi_caddr, direct_caddr},
    {"fourth", SUBR, bi_cadddr},
    {"fifth", SUBR, bi_fifth},
    {"sixth", SUBR, bi_sixth},
    {"seventh", SUBR, bi_seventh},
    {"eighth", SUBR, bi_eighth},
    {"ninth", SUBR, bi_ninth},
    {"tenth", SUBR, bi_tenth},
    {"nth", SUBR, bi_nth},
    {"nthcdr", SUBR, bi_nthcdr},
    {"cons", SUBR, bi_cons, direct_cons},
    {"list", SUBR, bi_list},
    {"null", SUBR, bi_null, direct_null},
    {"listp", SUBR, bi_listp},
    {"atom", SUBR, bi_atom, direct_atom},
    {"symbolp", SUBR, bi_symbolp},
    {"numberp", SUBR, bi_numberp},
    {"stringp", SUBR, bi_stringp},
    {"arrayp", SUBR, bi_arrayp},
    {"objectp", SUBR, bi_objectp},
    {"not", SUBR, bi_null, direct_null},
    {"and", FSUBR, bi_and, direct_and},
    {"or", FSUBR, bi_or, direct_or},
    {"last", SUBR, bi_last},
    {"length", SUBR, bi_length},
    {"member", SUBR, bi_member},
    {"copy", SUBR, bi_copy},
    {"reverse", SUBR, bi_reverse},
    {"append", SUBR, bi_append},
    {"nconc", SUBR, bi_nconc},
    {"assoc", SUBR, bi_assoc},
    {"pair", SUBR, bi_pair},
    {"rplaca", SUBR, bi_rplaca, direct_rplaca},
    {"rplacd", SUBR, bi_rplacd, direct_rplacd},
    {"delete", SUBR, bi_delete},
    {"subst", SUBR, bi_subst},
    {"zerop", SUBR, bi_zerop, direct_zerop},
    {"plusp", SUBR, bi_plusp, direct_plusp},
    {"minusp", SUBR, bi_minusp, direct_minusp},
    {"greaterp", SUBR, bi_greaterp, direct_greaterp},
    {">", SUBR, bi_greaterp, direct_greaterp},
    {"lessp", SUBR, bi_lessp, direct_lessp},
    {"<", SUBR, bi_lessp, direct_lessp},
    {"plus", SUBR, bi_plus, direct_plus},
    {"+", SUBR, bi_plus, direct_plus},
    {"difference", SUBR, bi_difference, direct_difference},
    {"-", SUBR, bi_difference, direct_difference},
    {"add1", SUBR, bi_add1, direct_add1},
    {"++", SUBR, bi_add1, direct_add1},
    {"sub1", SUBR, bi_sub1, direct_sub1},
    {"--", SUBR, bi_sub1, direct_sub1},
    {"times", SUBR, bi_times, direct_times},
    {"*", SUBR, bi_times, direct_times},
    {"quotient", SUBR, bi_quotient, direct_quotient},
    {"/", SUBR, bi_quotient, direct_quotient},
    {"remainder", SUBR, bi_remainder, direct_remainder},
    {"%", SUBR, bi_remainder, direct_remainder},
    {"divide", SUBR, bi_divide},
    {"abs", SUBR, bi_abs},
    {"random", SUBR, bi_random},
    {"sin", SUBR, bi_sin},
    {"cos", SUBR, bi_cos},
    {"tan", SUBR, bi_tan},
    {"asin", SUBR, bi_asin},
    {"acos", SUBR, bi_acos},
    {"atan", SUBR, bi_atan},
    {"expt", SUBR, bi_expt},
    {"exp", SUBR, bi_exp},
    {"sqrt", SUBR, bi_sqrt},
    {"log", SUBR, bi_log},
    {"truncate", SUBR, bi_truncate},
    {"float", SUBR, bi_float},
    {"make-array", SUBR, bi_make_array},
    {"vector", SUBR, bi_vector},
    {"aref", SUBR, bi_aref, direct_aref},
#define VELK_ENTRY(name) {#name, SUBR, bi_##name},
    VELK_FILE_BUILTINS(VELK_ENTRY)
    VELK_STRING_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
    {"class", SUBR, bi_class},
    {"instance", SUBR, bi_instance},
    {"add_imethod", SUBR, bi_add_imethod},
    {"add_cmethod", SUBR, bi_add_cmethod},
    {"gcmsg", SUBR, bi_gcmsg},
    {"promp", SUBR, bi_promp},
    {"date", SUBR, bi_date},
    {"time", SUBR, bi_time},
    {"ontime", SUBR, bi_ontime},
#define VELK_ENTRY(name) {#name, SUBR, bi_##name},
    VELK_GRAPHICS_BUILTINS(VELK_ENTRY)
#undef VELK_ENTRY
    {"", SUBR, nullptr},
};

// The array takes its size from its initialisers, so this counts the rows after the list macros
// have been expanded. The extra one is the closing row, whose handler is null; BUILTIN_COUNT
// covers only the named rows, and an alias counts as a row of its own. Adding one word to
// VELK_STRING_BUILTINS, for instance, makes the table one row longer, and the build stops unless
// BUILTIN_COUNT is one higher too. Only the number is checked: two rows swapped, or one replaced
// by another, still compile, although the order is visible to programs.
static_assert(sizeof builtin_table / sizeof builtin_table[0] == BUILTIN_COUNT + 1);

}  // namespace velk
