// Evaluation and application with dynamic (shallow) binding.
//
// The map of the hot path. Two result types: a Cell* (a carrier cell
// whose car half is the value) and a Half (the value itself, no cell).
//
//   eval(cell) -> Cell*           variables and constants in place; a form
//     eval_form(cell) -> Cell*    follows the head: SUBR -> call_subr (its
//                                 argument list on the heap, or in the arena
//                                 by call_with_atom_args / _arena_args),
//                                 FSUBR -> its routine on the forms,
//                                 EXPR/FEXPR/MACRO, or a head that is a
//                                 lambda expression -> apply_lambda<Cell*>
//                                 (eval.cpp), CLASS/INSTANCE ->
//                                 send_message (send.h)
//   eval_value(cell) -> Half      the same value as eval, no carrier:
//     call_value(cell, form, d)   a head with a direct entry d is entered
//                                 directly (d(cell, form) -> Half); else
//     eval_form_value(cell)       a definition or a lambda expression in
//                                 head position -> apply_lambda<Half>, a
//                                 send -> send_message; anything else
//                                 -> eval_form, its car half taken
//   direct_expr(cell, form)       the direct entry de gives a symbol: one
//                                 parameter and one argument -> apply_one,
//                                 else apply_lambda<Half>
//   general_value(cell)           where a built-in's direct entry leaves a
//                                 shape to its routine (direct_one/_two)
//   apply_lambda<Result>          binds the parameters and evaluates the
//                                 body (body_value does an if in place);
//                                 apply_guarded_lambda is its Half form for
//                                 a method (send.cpp)
//   run_prog, step_value          a prog's steps (control.cpp), each
//                                 entered as call_value enters a form
//   evaluate<Result>, nil_result, pass_throw, truth_result: one template
//   body for both results (the control forms, if_form, run_prog, catch).
//   eval_test: a test form's outcome, a negation read in place.
//
// How a throw travels. On the Half path it is a returned half tagged
// TAG_THROWN (is_thrown); on the Cell* path it is a C++ exception
// (LispThrow); unless_thrown and pass_throw<Cell*> turn the first into the
// second, and a catch takes either. Errors always travel as exceptions
// (LispError, FatalStop), never as halves.
//
// The one rule for a thrown half: whoever receives it from an evaluation
// returns it at once, before any other effect (no binding popped, no
// current_form or flag written; only its locals' destructors run, as they
// would while an exception unwinds), so the catch finds the state
// unwinding would leave, and cuts the stacks to its own depths.
#pragma once

#include "core/args.h"
#include "core/storage.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "core/value.h"

namespace velk {

Cell* eval_form(Cell* cell);

// A throw on its way to its catch. On the value path it travels up as this
// half: whoever gets it from an evaluation hands it on at once, before any
// other effect, and so leaves the state exactly as unwinding would. Where
// an evaluation answers a cell, the throw goes on as a LispThrow instead;
// the catch takes either.
constexpr Word TAG_THROWN = 0x100;  // no cell's tag byte can hold it
inline bool is_thrown(Half h) { return h.tag == TAG_THROWN; }
inline Half thrown_half() { return {0, TAG_THROWN}; }
// The jump-buffer depth of the catch a throw on its way resumes.
extern std::int32_t throw_level;
// The throw on its way continues as a LispThrow.
[[noreturn]] void continue_throw();
// The value of an evaluation for a caller that wants a cell's world: a
// throw on its way goes on as a LispThrow.
inline Half unless_thrown(Half h) {
    if (is_thrown(h)) [[unlikely]]
        continue_throw();
    return h;
}
// A form (tag cell), or an error for an array or an unknown tag.
Cell* eval_form_or_fail(Cell* cell);

// Numbers and strings stand for themselves; a variable answers its value
// cell, which changes with the variable (see detach); the rest is a form.
inline Cell* eval(Cell* cell) {
    std::uint8_t tag = cell->car_tag;
    if (tag == TAG_SYMBOL) return value_cell(car_sym(cell));
    if (tag == TAG_INT || tag == TAG_STRING || tag == TAG_FLOAT) return cell;
    if (tag == TAG_CELL) return eval_form(cell);
    return eval_form_or_fail(cell);
}
// The value of a form as a half: always the car half of what eval answers,
// with the same effects, but the built-ins with a direct entry and the
// definitions applied on this path make no carrier cell for it. The caller
// copies or roots the half before anything else can allocate.
//
// Both paths read the form while it is evaluated: whoever evaluates a cell
// keeps it reachable from a root until the evaluation returns.
//
// eval_form_value takes every form but a call of a built-in with a direct
// entry, which eval_value enters itself.
Half eval_form_value(Cell* cell);
// The direct entry of a form's head, null when it has none.
inline DirectCall head_direct(const Cell* form) {
    return form->car_tag == TAG_SYMBOL ? car_sym(form)->direct : nullptr;
}
// The value of the form `cell` carries, its head's direct entry known.
inline Half call_value(Cell* cell, Cell* form, DirectCall direct) {
    if (direct) {
        check_stack();
        return direct(cell, form);
    }
    return eval_form_value(cell);
}
// The same at a depth whose stack the caller has looked at: a routine that
// evaluates several forms from its own frame looks once for all of them.
inline Half call_value_at_checked_depth(Cell* cell, Cell* form, DirectCall direct) {
    return direct ? direct(cell, form) : eval_form_value(cell);
}
// A variable's value, the half its value cell holds.
inline Half variable_value(const Symbol* s) { return {s->value, s->value_tag}; }
// From a frame whose depth is looked at already when DepthChecked.
template <bool DepthChecked = false>
inline Half eval_value(Cell* cell) {
    std::uint8_t tag = cell->car_tag;
    if (tag == TAG_SYMBOL) return variable_value(car_sym(cell));
    // A built-in with a direct entry is entered from here. Forms come
    // before constants: they are the more frequent.
    if (tag == TAG_CELL) {
        Cell* form = car_cell(cell);
        DirectCall direct = head_direct(form);
        if constexpr (DepthChecked) return call_value_at_checked_depth(cell, form, direct);
        return call_value(cell, form, direct);
    }
    if (tag == TAG_INT || tag == TAG_STRING || tag == TAG_FLOAT) return {cell->car, tag};
    return eval_form_value(cell);
}

// One routine body for both kinds of result: eval's cell, eval_value's half.
template <typename Result>
Result evaluate(Cell* cell);
template <>
inline Cell* evaluate<Cell*>(Cell* cell) {
    return eval(cell);
}
template <>
inline Half evaluate<Half>(Cell* cell) {
    return eval_value(cell);
}
template <typename Result>
Result nil_result();
template <>
inline Cell* nil_result<Cell*>() {
    return &nil_cell;
}
template <>
inline Half nil_result<Half>() {
    return {NIL(), TAG_SYMBOL};
}
// What a routine answers when a throw goes past it: the throw for the
// value path, the LispThrow for the other.
template <typename Result>
Result pass_throw();
template <>
inline Half pass_throw<Half>() {
    return thrown_half();
}
template <>
inline Cell* pass_throw<Cell*>() {
    continue_throw();
}
template <typename Result>
Result truth_result(bool b);
template <>
inline Cell* truth_result<Cell*>(bool b) {
    return truth(b);
}
template <>
inline Half truth_result<Half>(bool b) {
    return truth_half(b);
}

// A value kept on the value stack while later forms are evaluated.
class KeepValue {
public:
    explicit KeepValue(Half h) { value_stack.push(h); }
    ~KeepValue() { value_stack.next--; }
    KeepValue(const KeepValue&) = delete;
    KeepValue& operator=(const KeepValue&) = delete;
};

// Forms that evaluate without evaluating anything else: nothing allocates.
inline bool is_plain_form(const Cell* c) {
    std::uint8_t tag = c->car_tag;
    return tag == TAG_SYMBOL || tag == TAG_INT || tag == TAG_STRING || tag == TAG_FLOAT;
}
// The value of a plain form, as eval_value answers it, without the paths of
// the other forms.
[[gnu::always_inline]] inline Half plain_value(const Cell* c) {
    return c->car_tag == TAG_SYMBOL ? variable_value(car_sym(c)) : Half{c->car, c->car_tag};
}

// The argument form of a call that has exactly one, else null.
inline Cell* only_argument_form(const Cell* form) {
    if (form->cdr_tag != TAG_CELL) return nullptr;
    Cell* a = cdr_cell(form);
    return a->cdr_tag == TAG_CELL ? nullptr : a;
}
// The first argument form of a call that has exactly two, else null.
inline Cell* two_argument_forms(const Cell* form) {
    if (form->cdr_tag != TAG_CELL) return nullptr;
    Cell* a = cdr_cell(form);
    if (a->cdr_tag != TAG_CELL) return nullptr;
    return cdr_cell(a)->cdr_tag == TAG_CELL ? nullptr : a;
}
// The first argument form of a call that has exactly three, else null.
inline Cell* three_argument_forms(const Cell* form) {
    if (form->cdr_tag != TAG_CELL) return nullptr;
    Cell* a = cdr_cell(form);
    return two_argument_forms(a) ? a : nullptr;
}
// A quoted form's value into `value`, read as quote answers it but without
// the call, which would do nothing else but set current_form: for callers
// that set it next. False for any other form.
inline bool quoted_form_value(const Cell* c, Half& value) {
    if (c->car_tag != TAG_CELL) return false;
    const Cell* form = car_cell(c);
    if (form->car_tag != TAG_SYMBOL || car_sym(form) != &sym_quote) return false;
    value = quoted_half(form);
    return true;
}
// The values of the two argument forms from `first`, left to right, the
// first rooted while the second is computed. The second form is read after
// the first is evaluated, as the general path reads it. False when a throw
// went past (it stops the evaluation at once).
// With `quoted_in_place`, for the built-ins whose second argument is most
// often a constant, a quoted second form is read in place: every caller
// sets current_form next.
template <bool quoted_in_place = false>
inline bool eval_two_values(Cell* first, Half& x, Half& y) {
    x = eval_value(first);
    if (is_thrown(x)) [[unlikely]]
        return false;
    Cell* second = first->cdr_tag == TAG_CELL ? cdr_cell(first) : nil_record_as_cell();
    if (is_plain_form(second)) {
        y = eval_value(second);
        return true;
    }
    if constexpr (quoted_in_place) {
        if (quoted_form_value(second, y)) return true;
    }
    // x is read back from the value stack rather than kept in the frame, and
    // popped here, not on unwinding (a catch restores the depth): in a deep
    // recursion through a two-argument built-in (cons of a value and a
    // recursive call) the frame is paid at every level.
    value_stack.push(x);
    y = eval_value(second);
    x = *--value_stack.next;
    return !is_thrown(y);
}
// The argument list an FSUBR's routine receives, with current_form set as
// for its call: the direct entry of an FSUBR starts here.
inline Cell* fsubr_arguments(Cell* cell, Cell* form) {
    current_form = cell;
    return form->cdr_tag == TAG_CELL ? cdr_cell(form) : nil_record_as_cell();
}
// The general call, for the shapes a direct entry leaves to it.
Half general_value(Cell* cell);

// The direct entry of a SUBR of one argument: `op` gets its value, after
// current_form is set as for the routine. Other shapes go the general way.
template <typename Op>
inline Half direct_one(Cell* cell, Cell* form, Op op) {
    Cell* a = only_argument_form(form);
    if (!a) return general_value(cell);
    // Most often a variable: read with no call, a path whose frame keeps
    // nothing.
    if (a->car_tag == TAG_SYMBOL) {
        current_form = cell;
        return op(variable_value(car_sym(a)));
    }
    Half x = eval_value(a);
    if (is_thrown(x)) [[unlikely]]
        return x;
    current_form = cell;
    return op(x);
}
// The same for a SUBR of two arguments.
template <bool quoted_in_place = false, typename Op>
inline Half direct_two(Cell* cell, Cell* form, Op op) {
    Cell* a = two_argument_forms(form);
    if (!a) return general_value(cell);
    Half x, y;
    if (!eval_two_values<quoted_in_place>(a, x, y)) [[unlikely]]
        return thrown_half();
    current_form = cell;
    return op(x, y);
}

// The same for a SUBR of three arguments; the first value stays rooted
// while `op` runs.
template <bool quoted_in_place = false, typename Op>
inline Half direct_three(Cell* cell, Cell* form, Op op) {
    Cell* a = three_argument_forms(form);
    if (!a) return general_value(cell);
    Half x = eval_value(a);
    if (is_thrown(x)) [[unlikely]]
        return x;
    KeepValue keep(x);
    Half y, z;
    if (!eval_two_values<quoted_in_place>(a->cdr_tag == TAG_CELL ? cdr_cell(a) : nil_record_as_cell(), y, z))
        [[unlikely]]
        return thrown_half();
    current_form = cell;
    return op(x, y, z);
}

// The direct entry of the negation (null, not), here because a test takes
// a call of it in place.
Half direct_null(Cell* cell, Cell* form);

enum class TestOutcome : std::uint8_t { FAILS, HOLDS, THROWN };
// The outcome of a test form, with the effects of evaluating it. A negation
// of one argument form is not called: its argument's value decides, and
// current_form names the call, as after the call itself.
inline TestOutcome eval_test(Cell* cell) {
    Half value;
    if (cell->car_tag == TAG_CELL) {
        // The head's entry looked at once, for the negation and the call.
        Cell* form = car_cell(cell);
        DirectCall direct = head_direct(form);
        Cell* a;
        if (direct == direct_null && (a = only_argument_form(form))) {
            // Most often a variable, read here rather than in a call.
            Half x = a->car_tag == TAG_SYMBOL ? variable_value(car_sym(a)) : eval_value(a);
            if (is_thrown(x)) [[unlikely]]
                return TestOutcome::THROWN;
            current_form = cell;
            return is_nil(x) ? TestOutcome::HOLDS : TestOutcome::FAILS;
        }
        value = call_value(cell, form, direct);
    } else {
        value = eval_value(cell);
    }
    if (is_thrown(value)) [[unlikely]]
        return TestOutcome::THROWN;
    return is_nil(value) ? TestOutcome::FAILS : TestOutcome::HOLDS;
}

// if: the test, then one branch evaluated at the end, so that it is a tail
// call (a recursion through an if keeps no frame of the if).
template <typename Result>
inline Result if_form(Cell* args) {
    TestOutcome test = eval_test(args);
    if (test == TestOutcome::THROWN) [[unlikely]]
        return pass_throw<Result>();
    Cell* then_cell = args->cdr_tag == TAG_CELL ? cdr_cell(args) : nullptr;
    if (!then_cell) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* chosen = then_cell;
    if (test == TestOutcome::FAILS) {
        chosen = then_cell->cdr_tag == TAG_CELL ? cdr_cell(then_cell) : nullptr;
        if (!chosen) return nil_result<Result>();
    }
    return evaluate<Result>(chosen);
}

// A fresh list of the values of the forms after the function position of
// `form`; the nil record when there are none.
Cell* eval_args(Cell* form);

// A symbol a program may give a value to (set, setq, setf): not a constant.
inline bool assignable(const Cell* c) { return c->car_tag == TAG_SYMBOL && car_sym(c)->kind != CONSTANT; }
inline void assign(Symbol* s, Half value) {
    s->value_tag = value.tag;
    s->value = value.word;
}

// Saves the half (tag, word) for s; the caller then stores the new value.
inline void push_binding(std::uint8_t tag, Word word, Symbol* s) { binding_stack.push({s, word, tag}); }
// Room for one more binding. It is still there after an evaluation that
// ended normally, which leaves the stack as deep as it found it.
inline void make_binding_room() {
    if (!binding_stack.has_room()) binding_stack.grow();
}
// Saves s's own value in the room made.
[[gnu::always_inline]] inline void push_value_binding_in_room(Symbol* s) {
    *binding_stack.next++ = {s, s->value, s->value_tag};
}
// Saves s's own value, read once there is room for it (nothing is held
// across the stack's growth).
[[gnu::always_inline]] inline void push_value_binding(Symbol* s) {
    make_binding_room();
    push_value_binding_in_room(s);
}
// Writes the newest saved value back into its symbol.
inline void pop_binding() {
    const Binding& b = *--binding_stack.next;
    // Read whole before the writes, which may alias the entry for the
    // compiler.
    Symbol* s = b.symbol;
    Word word = b.word;
    s->value_tag = b.tag;
    s->value = word;
}
// Pops the newest n, newest first, so a symbol bound twice gets its oldest
// value back last.
inline void pop_bindings(int n) {
    const Binding* b = binding_stack.next;
    Binding* base = binding_stack.next - n;
    binding_stack.next = base;
    while (b != base) {
        --b;
        // Read whole before the writes, which may alias the entry for the
        // compiler.
        Symbol* s = b->symbol;
        Word word = b->word;
        s->value_tag = b->tag;
        s->value = word;
    }
}
// Drops the newest entry without writing it back (a catch record).
inline void drop_binding() { binding_stack.next--; }

bool values_equal(const Cell* a, const Cell* b);
// Equal words, strings by content, floats by value; nothing else. In line:
// numeric eq is a loop test.
inline bool atoms_equal(std::uint8_t tag, Word a, Word b) {
    if (a == b) return true;
    if (tag == TAG_FLOAT) return float_word_value(a) == float_word_value(b);
    return tag == TAG_STRING && distinct_chains_equal(cell_of(a), cell_of(b));
}
inline bool values_eq(Half a, Half b) { return a.tag == b.tag && atoms_equal(a.tag, a.word, b.word); }

// Applies the lambda expression `definition` to the argument forms after
// the function position of `form`, which `cell` carries. The caller
// guards the definition, in the newest guard whenever the body runs (a
// send's frame does), so that the common call of one argument needs no
// guard of its own.
Half apply_guarded_lambda(Cell* cell, Cell* definition, Cell* form);
inline bool is_lambda(const Cell* definition) {
    return definition->car_tag == TAG_SYMBOL && car_sym(definition) == &sym_lambda;
}
inline bool is_lambda_expression(std::uint8_t tag, Word word) { return tag == TAG_CELL && is_lambda(cell_of(word)); }

// The direct entry of a SUBR that has none of its own: the general call,
// its argument list in the arena or on the heap, entered without eval_form's
// dispatch. The registry gives it to those SUBRs; their kind never changes.
Half subr_value(Cell* cell, Cell* form);

// The direct entry of a symbol that de gave a lambda expression.
Half direct_expr(Cell* cell, Cell* form);

}  // namespace velk
