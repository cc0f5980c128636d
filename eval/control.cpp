#include "eval/control.h"

#include <cstring>
#include <type_traits>

#include "core/args.h"
#include "core/interrupt.h"
#include "eval/eval.h"

namespace velk {

namespace {

Cell* catch_result = &nil_cell;

// The cell carrying the second element of a list, or null.
inline Cell* second_cell(const Cell* c) { return c->cdr_tag == TAG_CELL ? cdr_cell(c) : nullptr; }

// --- the prog stack

ProgFrame* innermost_frame() { return prog_stack.next > prog_stack.entries ? prog_stack.next - 1 : nullptr; }

void pop_prog_frame() { prog_stack.next--; }

// Set with every frame's moved flag, so a loop step reads no frame until a
// go or a return may have moved one. Only the innermost frame moves, so a
// prog entered with the hint clear has no frame further out moved, and none
// moves while it runs: it ends normally with the hint clear, and however it
// ends no frame outside it needs the hint. One entered with the hint set (a
// go or a return earlier in the step that reached it) clears the hint for
// its own steps and sets it again however it ends.
// The hint is written with both flags in one store as wide as the step's
// load: a byte store followed at once by the wider load (a return, a go
// from inside a form, a prog ending within a loop step) could not be
// forwarded and the load would wait for the store to reach the cache.
constexpr std::uint16_t FATAL_BITS = __builtin_bit_cast(std::uint16_t, StepFlags{true, false});
constexpr std::uint16_t MOVED_BITS = __builtin_bit_cast(std::uint16_t, StepFlags{false, true});

inline std::uint16_t step_flag_bits() {
    std::uint16_t both;
    std::memcpy(&both, &step_flags, sizeof both);
    return both;
}

inline void store_step_flag_bits(std::uint16_t both) { std::memcpy(&step_flags, &both, sizeof both); }
inline void raise_moved_hint() { store_step_flag_bits(step_flag_bits() | MOVED_BITS); }
// Out of line: the loop reads the flags for its test alone.
[[gnu::noinline, gnu::cold]] void clear_moved_hint() { store_step_flag_bits(step_flag_bits() & FATAL_BITS); }

// Either step flag set.
inline bool step_flag_set() { return step_flag_bits() != 0; }

class HintAgainOnExit {
public:
    HintAgainOnExit() { clear_moved_hint(); }
    ~HintAgainOnExit() { raise_moved_hint(); }
    HintAgainOnExit(const HintAgainOnExit&) = delete;
    HintAgainOnExit& operator=(const HintAgainOnExit&) = delete;
};

void set_prog_position(std::uint8_t tag, Word w) {
    if (ProgFrame* frame = innermost_frame()) {
        frame->position_tag = tag;
        frame->position = w;
        frame->moved = true;
        raise_moved_hint();
    }
}

bool is_return_marker(const ProgFrame* frame) {
    return frame->position_tag == TAG_SYMBOL && frame->position == word_of(&sym_t);
}

// The body cell holding the label a go names, null when the body has none;
// error 7 for a label that is not a symbol.
Cell* label_cell(const Cell* go_args, std::uint8_t body_tag, Word body) {
    if (go_args->car_tag != TAG_SYMBOL) raise_error(ERROR_GO_LABEL);
    if (body_tag != TAG_CELL) return nullptr;
    for (Cell* b = cell_of(body);; b = cdr_cell(b)) {
        if (b->car_tag == TAG_SYMBOL && b->car == go_args->car) return b;
        if (b->cdr_tag != TAG_CELL) return nullptr;
    }
}

// setq: the value form, then the assignment. The most frequent step of a
// loop, so a step takes it in place, at the depth the loop looked at.
template <bool DepthChecked>
inline Half setq_form(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (!assignable(args)) raise_error(ERROR_ARGUMENT_TYPE);
    Symbol* s = car_sym(args);
    Half value = eval_value<DepthChecked>(cdr_cell(args));
    if (is_thrown(value)) [[unlikely]]
        return value;
    assign(s, value);
    return {word_of(s), TAG_SYMBOL};
}

// The value of a step, a form whose head's direct entry (null for none) is
// known: the entry is called as eval_value would, the stack looked at once
// for the whole body by the loop.
template <typename Result>
Result step_value(Cell* position, Cell* form, DirectCall direct);
template <>
inline Half step_value<Half>(Cell* position, Cell* form, DirectCall direct) {
    if (direct == direct_setq) return setq_form<true>(fsubr_arguments(position, form));
    return call_value_at_checked_depth(position, form, direct);
}
template <>
inline Cell* step_value<Cell*>(Cell* position, Cell*, DirectCall) {
    return eval_form(position);
}

template <typename Result, bool Repeat>
Result run_steps_under_hint(Cell* first);

// The steps of a body from its first cell, in a frame of their own, once
// through for a prog, over and over for a loop.
template <typename Result, bool Repeat>
[[gnu::noinline]] Result run_steps(Cell* first) {
    if (step_flags.prog_moved) [[unlikely]]
        return run_steps_under_hint<Result, Repeat>(first);
    if (!prog_stack.has_room()) prog_stack.grow();
    *prog_stack.next++ = {word_of(first), word_of(first), TAG_CELL, TAG_CELL, false};
    Result result = nil_result<Result>();
    // Without a go a body is gone through once per cycle, so an interrupt is
    // looked for when a cycle starts and after a go.
    check_interrupt();
    // The steps run at this depth: one look at the stack covers them all.
    check_stack();
    // Once in the body, a step moves to another cell of it or leaves the loop.
    // Between steps this frame is the innermost one (an inner prog has
    // popped its own, a catch inside a step cuts the stack to a depth that
    // holds it), so it is the newest entry, wherever the stack's storage
    // has moved.
    Cell* position = first;
    for (;;) {
        // Labels and atoms are stepped over; only an evaluated step can move
        // the frame (go, return).
        if (position->car_tag == TAG_CELL) {
            Cell* form = car_cell(position);
            DirectCall direct = head_direct(form);
            if (direct == direct_go) {
                // A go of this body's own is taken here: the frame is
                // innermost, so it is the one the go would move.
                Cell* label = label_cell(fsubr_arguments(position, form), TAG_CELL, word_of(first));
                result = truth_result<Result>(true);
                if (fatal_flag) {
                    result = nil_result<Result>();
                    clear_moved_hint();
                    break;
                }
                if (label) {
                    check_interrupt();
                    position = label;
                }
            } else {
                result = step_value<Result>(position, form, direct);
                // A throw sets the step hint too.
                if (step_flag_set()) {
                    if constexpr (std::is_same_v<Result, Half>) {
                        // The frame stays for the catch to cut.
                        if (is_thrown(result)) [[unlikely]]
                            return result;
                    }
                    if (fatal_flag) {
                        result = nil_result<Result>();
                        clear_moved_hint();
                        break;
                    }
                    // Neither flag is left set: fatal was just seen clear.
                    store_step_flag_bits(0);
                    ProgFrame& frame = prog_stack.next[-1];
                    if (frame.moved) {
                        frame.moved = false;
                        if (is_return_marker(&frame)) break;
                        check_interrupt();
                        if (frame.position_tag != TAG_CELL) {
                            // Moved off the body: a loop starts again, a prog ends.
                            if (!Repeat) break;
                            position = first;
                            continue;
                        }
                        position = cell_of(frame.position);
                    }
                }
            }
        }
        if (position->cdr_tag == TAG_CELL) {
            position = cdr_cell(position);
        } else if (Repeat) {
            position = first;
            check_interrupt();
        } else {
            break;
        }
    }
    pop_prog_frame();
    return result;
}

template <typename Result, bool Repeat>
[[gnu::noinline, gnu::cold]] Result run_steps_under_hint(Cell* first) {
    HintAgainOnExit hint_again;
    return run_steps<Result, Repeat>(first);
}

// The steps of a body from its first cell, null for none. An empty body
// evaluates nothing, so no go or return can look for its frame.
template <typename Result, bool Repeat>
inline Result body_steps(Cell* first) {
    if (first) return run_steps<Result, Repeat>(first);
    check_interrupt();
    return nil_result<Result>();
}

// A prog or a loop whose variable list is a list: its variables bound to
// nil around its steps.
template <typename Result, bool Repeat>
[[gnu::noinline]] Result run_bound_prog(Cell* args, Cell* first) {
    int bound = 0;
    for (Cell* v = car_cell(args);; v = cdr_cell(v)) {
        if (v->car_tag != TAG_SYMBOL) raise_error(Repeat ? ERROR_LOOP_FORM : ERROR_PROG_FORM);
        if (is_nil_word(v->car)) break;
        Symbol* s = car_sym(v);
        push_value_binding(s);
        s->value_tag = TAG_SYMBOL;
        s->value = NIL();
        bound++;
        if (v->cdr_tag != TAG_CELL) break;
    }
    if (!bound) return body_steps<Result, Repeat>(first);
    Result result = body_steps<Result, Repeat>(first);
    // A throw leaves the bindings for the catch to cut.
    if constexpr (std::is_same_v<Result, Half>) {
        if (is_thrown(result)) [[unlikely]]
            return result;
    }
    result = detach(result);
    pop_bindings(bound);
    return result;
}

// A prog (Repeat false) or a loop. Most bind nothing (a block of steps):
// those go straight to their steps, with no frame of this routine around
// them.
template <typename Result, bool Repeat>
inline Result run_prog(Cell* args) {
    if (is_args_none(args)) return body_steps<Result, Repeat>(nullptr);
    Cell* first = args->cdr_tag == TAG_CELL ? cdr_cell(args) : nullptr;
    if (args->car_tag == TAG_CELL) return run_bound_prog<Result, Repeat>(args, first);
    return body_steps<Result, Repeat>(first);
}

// and stops at the first nil value, or at the first other value.
template <typename Result>
Result and_or_form(Cell* args, bool stop_when_true) {
    Protect keep(args);
    for (Cell* c = args; !is_args_none(c); c = next_arg(c)) {
        Half value = eval_value(c);
        if (is_thrown(value)) [[unlikely]]
            return pass_throw<Result>();
        if (is_nil(value) != stop_when_true) return truth_result<Result>(stop_when_true);
    }
    return truth_result<Result>(!stop_when_true);
}

// The clause whose test runs stays rooted, and the rest of the clauses
// with it. The chosen body is evaluated once that guard is gone, at the
// end, as an if evaluates its branch: a recursion through a cond keeps no
// frame or protect entry of the cond.
template <typename Result>
Result cond_form(Cell* args) {
    Cell* chosen = nullptr;
    {
        ProtectSlot keep(args);
        for (Cell* c = args; !is_args_none(c); c = next_arg(c)) {
            if (c->car_tag != TAG_CELL) continue;
            keep.set(c);
            Cell* clause = car_cell(c);
            TestOutcome test = eval_test(clause);
            if (test == TestOutcome::THROWN) [[unlikely]]
                return pass_throw<Result>();
            if (test == TestOutcome::FAILS) continue;
            chosen = second_cell(clause);
            break;
        }
    }
    return chosen ? evaluate<Result>(chosen) : nil_result<Result>();
}

}  // namespace

Cell* bi_and(Cell* args) { return and_or_form<Cell*>(args, false); }
Cell* bi_or(Cell* args) { return and_or_form<Cell*>(args, true); }
Cell* bi_cond(Cell* args) { return cond_form<Cell*>(args); }
Cell* bi_if(Cell* args) { return if_form<Cell*>(args); }

Half direct_and(Cell* cell, Cell* form) { return and_or_form<Half>(fsubr_arguments(cell, form), false); }
Half direct_or(Cell* cell, Cell* form) { return and_or_form<Half>(fsubr_arguments(cell, form), true); }
Half direct_cond(Cell* cell, Cell* form) { return cond_form<Half>(fsubr_arguments(cell, form)); }
Half direct_if(Cell* cell, Cell* form) { return if_form<Half>(fsubr_arguments(cell, form)); }
Half direct_null(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) { return truth_half(is_nil(x)); });
}

Cell* bi_switch(Cell* args) {
    Protect keep(args);
    Cell* key = eval(args);
    Protect keep_key(key);
    for (Cell* c = next_arg(args); !is_args_none(c); c = next_arg(c)) {
        if (c->car_tag != TAG_CELL) continue;
        Cell* clause = car_cell(c);
        bool match = (clause->car_tag == TAG_SYMBOL && car_sym(clause) == &sym_t) || values_equal(clause, key);
        if (!match) continue;
        Cell* form = second_cell(clause);
        return form ? eval(form) : &nil_cell;
    }
    return &nil_cell;
}

Cell* bi_setq(Cell* args) {
    unless_thrown(setq_form<false>(args));
    return args;
}

Half direct_setq(Cell* cell, Cell* form) { return setq_form<false>(fsubr_arguments(cell, form)); }

Cell* bi_prog(Cell* args) { return run_prog<Cell*, false>(args); }
Cell* bi_loop(Cell* args) { return run_prog<Cell*, true>(args); }
Half direct_prog(Cell* cell, Cell* form) { return run_prog<Half, false>(fsubr_arguments(cell, form)); }
Half direct_loop(Cell* cell, Cell* form) { return run_prog<Half, true>(fsubr_arguments(cell, form)); }

namespace {

void go_to(Cell* args) {
    if (args->car_tag != TAG_SYMBOL) raise_error(ERROR_GO_LABEL);
    ProgFrame* frame = innermost_frame();
    if (!frame) return;
    if (Cell* label = label_cell(args, frame->body_tag, frame->body)) set_prog_position(TAG_CELL, word_of(label));
}

}  // namespace

Cell* bi_go(Cell* args) {
    go_to(args);
    return &t_cell;
}

Half direct_go(Cell* cell, Cell* form) {
    go_to(fsubr_arguments(cell, form));
    return half_of(&t_cell);
}

Cell* bi_return(Cell* args) {
    set_prog_position(TAG_SYMBOL, word_of(&sym_t));
    return is_args_none(args) ? &nil_cell : args;
}

Half direct_return(Cell* cell, Cell* form) {
    return direct_one(cell, form, [](Half x) {
        set_prog_position(TAG_SYMBOL, word_of(&sym_t));
        return x;
    });
}

namespace {

// A catch keeps its tag's former level on the binding stack (the catch
// record) and in a local, so that leaving it by any exit restores the tag.
// A throw reaches it as a LispThrow or, on the value path, as the thrown
// half; one meant for a catch further out goes on the way it came.
template <typename Result>
Result catch_form(Cell* args) {
    Cell* form = second_cell(args);
    if (is_args_none(args) || !form) raise_error(ERROR_ARGUMENT_COUNT);
    if (args->car_tag != TAG_SYMBOL) raise_error(ERROR_ARGUMENT_TYPE);
    Protect keep(args);
    Symbol* tag = car_sym(args);
    std::int32_t saved_level = tag->catch_level;
    push_binding(TAG_INT, int_word(saved_level), tag);
    bool pushed = push_jump();
    // After an overflow no entry is this catch's: it resumes no throw, so a
    // throw to its tag ends at the top level, where the program stops.
    std::int32_t level = pushed ? jump_depth : JUMP_LIMIT + 1;
    tag->catch_level = level;
    Result result;
    bool caught = false;
    try {
        result = evaluate<Result>(form);
    } catch (const LispThrow& thrown) {
        if (!pushed || thrown.level != level) {
            tag->catch_level = saved_level;
            throw;
        }
        caught = true;
    } catch (...) {
        tag->catch_level = saved_level;
        throw;
    }
    if constexpr (std::is_same_v<Result, Half>) {
        if (is_thrown(result)) [[unlikely]] {
            if (!pushed || throw_level != level) {
                tag->catch_level = saved_level;
                return result;
            }
            caught = true;
        }
    }
    if (caught) {
        jump_depth = level;
        pop_jump();
        if constexpr (std::is_same_v<Result, Half>) {
            result = half_of(catch_result);
        } else {
            result = catch_result;
        }
    }
    drop_binding();  // the catch record
    if (pushed) jump_depth = level - 1;
    tag->catch_level = saved_level;
    return result;
}

// The value goes to catch_result and the jump-buffer stack is cut to the
// catch's level, which is answered.
std::int32_t start_throw(Cell* args) {
    if (args->car_tag != TAG_SYMBOL) raise_error(ERROR_ARGUMENT_TYPE);
    Protect keep(args);
    Cell* form = second_cell(args);
    catch_result = form ? eval(form) : &nil_cell;
    std::int32_t level = car_sym(args)->catch_level;
    if (level < 0) raise_error(ERROR_THROW_WITHOUT_CATCH);
    if (level <= JUMP_LIMIT) jump_depth = level;
    return level;
}

}  // namespace

Cell* bi_catch(Cell* args) { return catch_form<Cell*>(args); }
Half direct_catch(Cell* cell, Cell* form) { return catch_form<Half>(fsubr_arguments(cell, form)); }

Cell* bi_throw(Cell* args) { throw LispThrow{start_throw(args)}; }

Half direct_throw(Cell* cell, Cell* form) {
    throw_level = start_throw(fsubr_arguments(cell, form));
    // A loop looks for the throw only when a step flag is set.
    raise_moved_hint();
    return thrown_half();
}

}  // namespace velk
