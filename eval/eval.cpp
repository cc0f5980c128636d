#include "eval/eval.h"

#include <type_traits>

#include "core/args.h"
#include "core/interrupt.h"
#include "core/strings.h"
#include "core/symbols.h"
#include "eval/backtrace.h"
#include "eval/control.h"
#include "eval/send.h"

namespace velk {

namespace {

// The cells of a lambda expression (lambda P B ...): the cell carrying P,
// whose cdr reaches the body, and the cell carrying B (null without one).
struct LambdaParts {
    Cell* params_cell;
    Cell* body_cell;
};

LambdaParts lambda_parts(Cell* definition) {
    LambdaParts parts{nullptr, nullptr};
    if (definition->cdr_tag != TAG_CELL) return parts;
    parts.params_cell = cdr_cell(definition);
    if (parts.params_cell->cdr_tag == TAG_CELL) parts.body_cell = cdr_cell(parts.params_cell);
    return parts;
}

// The value of a definition's body. An if there (the shape of most
// recursions) is done in place, without a frame of its own on every level.
[[gnu::always_inline]] inline Half body_value(Cell* body_cell) {
    if (body_cell->car_tag == TAG_CELL) {
        Cell* form = car_cell(body_cell);
        if (head_direct(form) == direct_if) return if_form<Half>(fsubr_arguments(body_cell, form));
    }
    return eval_value(body_cell);
}

template <typename Result>
inline Result eval_body(const LambdaParts& parts) {
    if (!parts.body_cell) return nil_result<Result>();
    if constexpr (std::is_same_v<Result, Half>) {
        return body_value(parts.body_cell);
    } else {
        return eval(parts.body_cell);
    }
}

// The owner of an argument's value waiting on the binding stack for its
// parameter. Such an entry is only ever cut (a throw or an error cuts the
// stack without writing back), so this record is never written.
Symbol waiting_argument;

// The values of the argument forms after the function position of `form`,
// left to right, each but the last in a binding entry of its own, where its
// parameter's binding will be: the stack is a root of the collector, and
// binding then moves no value. The last value is answered in `last`, with
// room made for its binding: nothing is evaluated between it and its
// binding, so it needs no root. Answers how many values in all (at least
// one: a call without arguments is not brought here), -1 when a throw
// went past.
[[gnu::always_inline]] inline int eval_args_as_bindings(Cell* first, Half& last) {
    Cell* c = first;
    ProtectSlot keep_c(c);
    for (int count = 1;; count++) {
        // The room stays: an evaluation leaves the stack as deep as it found it.
        make_binding_room();
        Half value = eval_value(c);
        if (is_thrown(value)) [[unlikely]]
            return -1;
        if (c->cdr_tag != TAG_CELL) {
            last = value;
            return count;
        }
        *binding_stack.next++ = {&waiting_argument, value.word, static_cast<std::uint8_t>(value.tag)};
        c = cdr_cell(c);
        keep_c.set(c);
    }
}

// A parameter left without a value: the error its binding meets.
[[noreturn, gnu::cold]] void raise_parameter_without_value(const Cell* p) {
    raise_error(p->car_tag == TAG_SYMBOL ? ERROR_ARGUMENT_COUNT : ERROR_LAMBDA_LIST);
}

// The parameter cell after p, null at the end of the list.
inline Cell* next_parameter(const Cell* p) { return p->cdr_tag == TAG_CELL ? cdr_cell(p) : nullptr; }

// Binds the parameters of P one after the other to the `count` values, the
// newest entries but `last`, each entry becoming its parameter's binding,
// the binding of the last one pushed in the room made for it; answers how
// many were bound. A parameter that is not a symbol, or a count that
// differs, is an error raised where the binding reaches it, the parameters
// before it bound.
[[gnu::always_inline]] inline int bind_arguments(Cell* params_cell, int count, Half last) {
    Cell* p = params_cell && params_cell->car_tag == TAG_CELL ? car_cell(params_cell) : nullptr;
    if (count == 0) {
        if (p) raise_parameter_without_value(p);
        return 0;
    }
    if (!p) raise_error(ERROR_ARGUMENT_COUNT);
    // The end read once: the stores below may alias it for the compiler.
    Binding* end = binding_stack.next;
    for (Binding* b = end - (count - 1); b != end; b++) {
        if (p->car_tag != TAG_SYMBOL) raise_error(ERROR_LAMBDA_LIST);
        Symbol* s = car_sym(p);
        Word word = b->word;
        std::uint8_t tag = b->tag;
        *b = {s, s->value, s->value_tag};
        s->value_tag = tag;
        s->value = word;
        // Values remain, the last one's among them.
        if (p->cdr_tag != TAG_CELL) raise_error(ERROR_ARGUMENT_COUNT);
        p = cdr_cell(p);
    }
    if (p->car_tag != TAG_SYMBOL) raise_error(ERROR_LAMBDA_LIST);
    Symbol* s = car_sym(p);
    *end = {s, s->value, s->value_tag};
    binding_stack.next = end + 1;
    s->value_tag = static_cast<std::uint8_t>(last.tag);
    s->value = last.word;
    if (Cell* surplus = next_parameter(p)) raise_parameter_without_value(surplus);
    return count;
}

// The parameter of a list of exactly one symbol parameter, else null.
inline Symbol* single_parameter(const Cell* params_cell) {
    if (!params_cell || params_cell->car_tag != TAG_CELL) return nullptr;
    const Cell* p = car_cell(params_cell);
    if (p->car_tag != TAG_SYMBOL || p->cdr_tag == TAG_CELL) return nullptr;
    return car_sym(p);
}

// Applies the lambda expression `definition` to the arguments of `form`
// (the forms after its function position) as `mode` says.
template <typename Result>
[[gnu::noinline]] Result apply_lambda(Cell* cell, Cell* definition, Cell* form, int mode) {
    // The safe point of every computation that does not end by itself
    // outside a prog: each one goes through a definition again and again.
    check_interrupt();
    current_form = cell;
    // A redefinition while the call runs leaves this definition unreachable.
    Protect keep_definition(definition);
    LambdaParts parts = lambda_parts(definition);
    if (mode == MACRO) {
        Cell* params =
            parts.params_cell && parts.params_cell->car_tag == TAG_CELL ? car_cell(parts.params_cell) : nullptr;
        if (!params || params->cdr_tag == TAG_CELL) raise_error(ERROR_ARGUMENT_COUNT);
        if (params->car_tag != TAG_SYMBOL) raise_error(ERROR_LAMBDA_LIST);
        // The parameter receives the call with the macro's name replaced by
        // its definition: the definition followed by the unevaluated forms.
        Protect keep_cell(cell);
        Cell* call = new_cell();
        init_car(call, TAG_CELL, word_of(definition));
        init_cdr(call, form->cdr_tag, form->cdr);
        Symbol* s = car_sym(params);
        push_value_binding(s);
        s->value_tag = TAG_CELL;
        s->value = word_of(call);
        Cell* expansion;
        try {
            expansion = detach(eval_body<Cell*>(parts));
        } catch (const LispError&) {
            // Below the form's guard lies the definition's.
            record_guarded_frame(1);
            throw;
        }
        pop_binding();
        Protect keep_expansion(expansion);
        return evaluate<Result>(expansion);
    }
    int bound;
    Cell* only_form = mode == EXPR ? only_argument_form(form) : nullptr;
    Symbol* only = only_form ? single_parameter(parts.params_cell) : nullptr;
    if (only) {
        // The common call of one argument: nothing else is evaluated between
        // the value and its binding, so it needs no root.
        Half value = eval_value(only_form);
        if (is_thrown(value)) [[unlikely]]
            return pass_throw<Result>();
        push_value_binding(only);
        only->value_tag = value.tag;
        only->value = value.word;
        bound = 1;
    } else if (mode == EXPR) {
        int count = 0;
        Half last{};
        if (form->cdr_tag == TAG_CELL) {
            count = eval_args_as_bindings(cdr_cell(form), last);
            if (count < 0) [[unlikely]]
                return pass_throw<Result>();
        }
        bound = bind_arguments(parts.params_cell, count, last);
    } else {
        // One value: the unevaluated argument list.
        make_binding_room();
        Half list = form->cdr_tag == TAG_CELL ? Half{form->cdr, TAG_CELL} : nil_result<Half>();
        bound = bind_arguments(parts.params_cell, 1, list);
    }
    // A definition's value is computed as a half; eval's caller gets it in
    // a cell made after the value is known.
    Half value;
    try {
        value = eval_body<Half>(parts);
    } catch (const LispError&) {
        record_guarded_frame(0);
        throw;
    }
    // A throw leaves the bindings as they are.
    if (is_thrown(value)) [[unlikely]]
        return pass_throw<Result>();
    Result result;
    if constexpr (std::is_same_v<Result, Half>) {
        result = value;
    } else {
        result = carrier_of(value);
    }
    pop_bindings(bound);
    return result;
}

// --- arguments in the arena

// Gives the arena cells of one call back however the call ends.
class ArenaFrame {
public:
    ArenaFrame() : base_(arg_arena_top) {}
    ~ArenaFrame() { arg_arena_top = base_; }
    ArenaFrame(const ArenaFrame&) = delete;
    ArenaFrame& operator=(const ArenaFrame&) = delete;

private:
    int base_;
};

// The one routine that evaluates a call's argument forms, from the cell `c`
// on, left to right, into a list of their values appended after `tail`
// (null for a new list, whose first cell is then answered; else `first`).
// Its two outputs: arena cells (Arena), given back by the caller's
// ArenaFrame, or fresh heap cells, guarded through the first. Each link is
// made before its value is computed, so the value needs no guard. A list
// is all arena or all heap: when the arena runs out in the middle, the
// values so far move into heap cells and the rest follow them there.
template <bool Arena>
Cell* eval_argument_list(Cell* c, Cell* first, Cell* tail);

// The arena ran out: the arguments so far (from arena_first, null when
// none) move into fresh heap cells and the rest are evaluated onto the
// heap.
[[gnu::noinline]] Cell* finish_on_heap(Cell* arena_first, Cell* next_form) {
    Cell* first = nullptr;
    Cell* tail = nullptr;
    ProtectSlot keep_first(&nil_cell);
    for (Cell* a = arena_first; a; a = a->cdr_tag == TAG_CELL ? cdr_cell(a) : nullptr) {
        Cell* link = new_cell();
        init_copy_car(link, a);
        if (tail) {
            set_cdr_cell(tail, link);
        } else {
            first = link;
            keep_first.set(first);
        }
        tail = link;
    }
    return eval_argument_list<false>(next_form, first, tail);
}

struct NoGuard {
    explicit NoGuard(Cell*) {}
};

// A fresh link for the next value: an arena cell, null when the arena is
// full, or a heap cell.
template <bool Arena>
[[gnu::always_inline]] inline Cell* new_argument_link() {
    if constexpr (Arena) {
        if (arg_arena_top == ARG_ARENA_CELLS) return nullptr;
        Cell* link = &arg_arena[arg_arena_top++];
        link->mark = MARK_OUTSIDE_STORE;
        init_car(link, TAG_INT, 0);
        return link;
    } else {
        return new_cell();
    }
}

// An arena cell is outside the store, a heap cell may be old.
template <bool Arena>
inline void link_argument(Cell* tail, Cell* link) {
    if constexpr (Arena) {
        init_cdr(tail, TAG_CELL, word_of(link));
    } else {
        set_cdr_cell(tail, link);
    }
}

template <bool Arena>
Cell* eval_argument_list(Cell* c, Cell* first, Cell* tail) {
    // The collector reads only the car halves of arena cells, so an arena
    // cell's cdr is set when the next one is linked, and the last one's at
    // the end.
    Cell* link = new_argument_link<Arena>();
    if (Arena && !link) {
        if (tail) set_cdr_nil(tail);
        return finish_on_heap(tail ? first : nullptr, c);
    }
    if (tail) {
        link_argument<Arena>(tail, link);
    } else {
        first = link;
    }
    tail = link;
    // Arena cells are the caller's to give back; a heap list is guarded
    // through its first cell.
    std::conditional_t<Arena, NoGuard, Protect> keep_first(first);
    ProtectSlot keep_c(c);
    for (;;) {
        Half value = unless_thrown(eval_value(c));
        // A heap link made before the evaluation may be old by now.
        if constexpr (Arena) {
            init_car(tail, value.tag, value.word);
        } else {
            set_car(tail, value.tag, value.word);
        }
        if (c->cdr_tag != TAG_CELL) break;
        c = cdr_cell(c);
        keep_c.set(c);
        link = new_argument_link<Arena>();
        if (Arena && !link) {
            set_cdr_nil(tail);
            return finish_on_heap(first, c);
        }
        link_argument<Arena>(tail, link);
        tail = link;
    }
    if constexpr (Arena) set_cdr_nil(tail);
    return first;
}

// Calls the routine with its evaluated arguments in arena cells, as
// eval_args would build them on the heap.
Cell* call_with_arena_args(Cell* cell, Cell* form, Builtin routine) {
    Protect keep_cell(cell);
    ArenaFrame frame;
    Cell* args = eval_argument_list<true>(cdr_cell(form), nullptr, nullptr);
    current_form = cell;
    Cell* result = routine(args);
    return result->mark == MARK_OUTSIDE_STORE ? carry(result->car_tag, result->car) : result;
}

// The common call whose argument forms are all variables and numbers: their
// values are read without evaluating anything, so nothing can allocate or
// move while the arena list is built. Answers null when a form is anything
// else (the general path then evaluates them all).
constexpr int ATOM_ARGS_MAX = 4;
Cell* call_with_atom_args(Cell* cell, Cell* form, Builtin routine) {
    if (arg_arena_top > ARG_ARENA_CELLS - ATOM_ARGS_MAX) return nullptr;
    int n = 0;
    for (const Cell* c = form; c->cdr_tag == TAG_CELL;) {
        c = cdr_cell(c);
        std::uint8_t tag = c->car_tag;
        if (tag != TAG_SYMBOL && tag != TAG_FLOAT && tag != TAG_INT && tag != TAG_STRING) return nullptr;
        if (++n > ATOM_ARGS_MAX) return nullptr;
    }
    Protect keep_cell(cell);
    ArenaFrame frame;
    Cell* args = &arg_arena[arg_arena_top];
    Cell* link = args;
    for (Cell* c = cdr_cell(form);; c = cdr_cell(c), link++) {
        link->mark = MARK_OUTSIDE_STORE;
        init_copy_car(link, eval(c));
        if (c->cdr_tag != TAG_CELL) break;
        init_cdr(link, TAG_CELL, word_of(link + 1));
    }
    set_cdr_nil(link);
    arg_arena_top += n;
    current_form = cell;
    Cell* result = routine(args);
    return result->mark == MARK_OUTSIDE_STORE ? carry(result->car_tag, result->car) : result;
}

// A SUBR call. The cell is what an error inside the routine reports.
[[gnu::noinline]] Cell* call_subr(Cell* cell, Cell* form, Symbol* s) {
    Builtin routine = routine_of(s);
    if (form->cdr_tag != TAG_CELL) {
        current_form = cell;
        return routine(nil_record_as_cell());
    }
    if (s->arg_mode == ARGS_IN_ARENA) {
        if (Cell* result = call_with_atom_args(cell, form, routine)) return result;
        return call_with_arena_args(cell, form, routine);
    }
    Protect keep_cell(cell);
    Cell* args = eval_args(form);
    current_form = cell;
    return routine(args);
}

}  // namespace

Half subr_value(Cell* cell, Cell* form) {
#if defined(__EMSCRIPTEN__)
    if (engine_stack_low()) return on_fresh_stack([=] { return subr_value(cell, form); });
#endif
    return half_of(call_subr(cell, form, car_sym(form)));
}

// The cell is not guarded here: a built-in special form guards its own
// argument list, a definition reads the form only before its first
// allocation, and the paths that report the cell after evaluating (a SUBR
// call, a macro, a message send) guard it themselves.
Cell* eval_form(Cell* cell) {
#if defined(__EMSCRIPTEN__)
    if (engine_stack_low()) return on_fresh_stack([=] { return eval_form(cell); });
#endif
    check_stack();
    Cell* form = car_cell(cell);
    // The function position: a definition that names a symbol is followed
    // to that symbol, with the same argument forms.
    std::uint8_t head_tag = form->car_tag;
    Word head = form->car;
    int mode = EXPR;
    while (head_tag == TAG_SYMBOL) {
        Symbol* s = sym_of(head);
        switch (s->kind) {
        case SUBR: return call_subr(cell, form, s);
        case FSUBR:
            current_form = cell;
            return routine_of(s)(form->cdr_tag == TAG_CELL ? cdr_cell(form) : nil_record_as_cell());
        case EXPR:
        case FEXPR:
        case MACRO:
            // A definition may name itself: the chain is a loop that only
            // an interrupt ends.
            check_interrupt();
            mode = s->kind;
            head_tag = s->function_tag;
            head = s->function;
            continue;
        case CLASS:
        case INSTANCE: return carrier_of(unless_thrown(send_message(cell, form, s)));
        default: current_form = cell; raise_error(ERROR_NOT_FUNCTION);
        }
    }
    if (head_tag == TAG_CELL) {
        Cell* definition = cell_of(head);
        if (is_lambda(definition)) return apply_lambda<Cell*>(cell, definition, form, mode);
    }
    return &nil_cell;
}

namespace {
inline Half apply_expr(Cell* cell, Cell* definition, Cell* form);
}

// Definitions and sends on the value path; the rest go the general way.
// Never inlined: apply_one, flattened, would take it in.
[[gnu::noinline]] Half eval_form_value(Cell* cell) {
    if (cell->car_tag != TAG_CELL) return half_of(eval_form_or_fail(cell));
#if defined(__EMSCRIPTEN__)
    if (engine_stack_low()) return on_fresh_stack([=] { return eval_form_value(cell); });
#endif
    check_stack();
    Cell* form = car_cell(cell);
    if (form->car_tag == TAG_SYMBOL) {
        Symbol* s = car_sym(form);
        if (s->kind == EXPR && s->function_tag == TAG_CELL) {
            Cell* definition = cell_of(s->function);
            if (is_lambda(definition)) return apply_expr(cell, definition, form);
        }
        if (s->kind == INSTANCE || s->kind == CLASS) return send_message(cell, form, s);
    } else if (form->car_tag == TAG_CELL) {
        Cell* definition = car_cell(form);
        if (is_lambda(definition)) return apply_expr(cell, definition, form);
    }
    return half_of(eval_form(cell));
}

std::int32_t throw_level = 0;

void continue_throw() { throw LispThrow{throw_level}; }

Half general_value(Cell* cell) { return half_of(eval_form(cell)); }

namespace {

// The most common application, a definition of one parameter called with
// one argument form, with the effects of apply_lambda in the same order.
// Apart from it so that its frame stays small: a deep recursion pays for
// the frame at every level.
//
// The definition is guarded by the caller, and its guard is the newest
// whenever the body runs: an error there names its frame from it.
[[gnu::always_inline]] inline Half apply_one_guarded(Cell* cell, Symbol* only, Cell* only_form, Cell* body_cell) {
    current_form = cell;
    // The room is made before the argument is computed, so that no call
    // lies between the value and its binding: the value needs no register
    // that survives calls, and the frame stays smaller.
    make_binding_room();
    Half value = eval_value(only_form);
    if (is_thrown(value)) [[unlikely]]
        return value;
    push_value_binding_in_room(only);
    only->value_tag = value.tag;
    only->value = value.word;
    Half result;
    try {
        result = body_cell ? body_value(body_cell) : nil_result<Half>();
    } catch (const LispError&) {
        record_guarded_frame(0);
        throw;
    }
    // A throw leaves the binding as it is.
    if (is_thrown(result)) [[unlikely]]
        return result;
    pop_binding();
    return result;
}

[[gnu::always_inline]] inline Half apply_one_body(Cell* cell, Cell* definition, Symbol* only, Cell* only_form,
                                                  Cell* body_cell) {
    Protect keep_definition(definition);
    return apply_one_guarded(cell, only, only_form, body_cell);
}

// Whether a call in tail position becomes a jump: not in WebAssembly
// (without its tail-call extension).
#if defined(__wasm__)
constexpr bool TAIL_CALLS_JUMP = false;
#else
constexpr bool TAIL_CALLS_JUMP = true;
#endif

[[gnu::noinline, maybe_unused]] Half apply_one_polled(Cell* cell, Cell* definition, Symbol* only, Cell* only_form,
                                                      Cell* body_cell) {
    service_interrupt();
    return apply_one_body(cell, definition, only, only_form, body_cell);
}

// Flattened, so that a body's if is done in place here whatever the
// compiler's inlining budget leaves for the rest of the file.
[[gnu::noinline, gnu::flatten]] Half apply_one(Cell* cell, Cell* definition, Symbol* only, Cell* only_form,
                                               Cell* body_cell) {
    // The interrupt is served apart where that is a jump: its call would
    // need the arguments saved in this frame on every path. Elsewhere the
    // polled call would be a second frame per level, and the browser's
    // poll is due all the time it computes.
    if constexpr (TAIL_CALLS_JUMP) {
        if (interrupt_pending()) [[unlikely]]
            return apply_one_polled(cell, definition, only, only_form, body_cell);
    } else {
        check_interrupt();
    }
    return apply_one_body(cell, definition, only, only_form, body_cell);
}

// Whether the parameter list holds exactly N symbols.
template <int N>
inline bool fixed_parameters(const Cell* params_cell) {
    if (!params_cell || params_cell->car_tag != TAG_CELL) return false;
    const Cell* p = car_cell(params_cell);
    for (int i = 0;; i++) {
        if (p->car_tag != TAG_SYMBOL) return false;
        if (i == N - 1) return p->cdr_tag != TAG_CELL;
        if (p->cdr_tag != TAG_CELL) return false;
        p = cdr_cell(p);
    }
}

// A definition of N parameters (p, then `more`: the second one itself for
// two, else the cell of the second) called with N argument forms (from
// `first`), with the effects of apply_lambda in the same order. As for one
// argument, the parameters and the shape of the call are taken when the
// call starts; each form after the first is read once the one before is
// evaluated, as the built-ins of two arguments read theirs. The values but
// the last wait for their bindings in the entries that become them. Its
// first arguments are in the order of apply_one's, so that the dispatch
// keeps them in the same registers.
template <int N, typename More>
[[gnu::noinline]] Half apply_fixed(Cell* cell, Cell* definition, Symbol* p, Cell* first, Cell* body_cell, More more) {
    check_interrupt();
    current_form = cell;
    Protect keep_definition(definition);
    Symbol* symbols[N];
    symbols[0] = p;
    if constexpr (N == 2) {
        symbols[1] = more;
    } else {
        for (int i = 1; i < N; i++, more = next_parameter(more)) symbols[i] = car_sym(more);
    }
    Cell* c = first;
    for (int i = 0; i < N - 1; i++) {
        make_binding_room();
        Half x = eval_value(c);
        if (is_thrown(x)) [[unlikely]]
            return x;
        *binding_stack.next++ = {&waiting_argument, x.word, static_cast<std::uint8_t>(x.tag)};
        c = next_arg(c);
    }
    make_binding_room();
    Half last = eval_value(c);
    if (is_thrown(last)) [[unlikely]]
        return last;
    // Nothing is evaluated from here to the body: the waiting values are
    // read back from their entries, the frame keeps none across the calls
    // above.
    Binding* b = binding_stack.next - (N - 1);
    for (int i = 0; i < N - 1; i++, b++) {
        Symbol* s = symbols[i];
        Word word = b->word;
        std::uint8_t tag = b->tag;
        *b = {s, s->value, s->value_tag};
        s->value_tag = tag;
        s->value = word;
    }
    Symbol* s = symbols[N - 1];
    push_value_binding_in_room(s);
    s->value_tag = static_cast<std::uint8_t>(last.tag);
    s->value = last.word;
    Half result;
    try {
        // Not body_value: an if done in place here too would cost the call
        // of one argument its own (the compiler stops inlining it there).
        result = body_cell ? eval_value(body_cell) : nil_result<Half>();
    } catch (const LispError&) {
        record_guarded_frame(0);
        throw;
    }
    // A throw leaves the bindings as they are.
    if (is_thrown(result)) [[unlikely]]
        return result;
    pop_bindings(N);
    return result;
}

// Applies the lambda expression `definition` as EXPR to the arguments of
// `form`: a call of one, two or three parameters with as many arguments the
// short way.
[[gnu::always_inline]] inline Half apply_expr(Cell* cell, Cell* definition, Cell* form) {
    if (Cell* only_form = only_argument_form(form)) {
        LambdaParts parts = lambda_parts(definition);
        if (Symbol* only = single_parameter(parts.params_cell))
            return apply_one(cell, definition, only, only_form, parts.body_cell);
    } else if (Cell* first = two_argument_forms(form)) {
        LambdaParts parts = lambda_parts(definition);
        if (fixed_parameters<2>(parts.params_cell)) {
            Cell* p = car_cell(parts.params_cell);
            return apply_fixed<2>(cell, definition, car_sym(p), first, parts.body_cell, car_sym(cdr_cell(p)));
        }
    } else if (Cell* first = three_argument_forms(form)) {
        LambdaParts parts = lambda_parts(definition);
        if (fixed_parameters<3>(parts.params_cell)) {
            Cell* p = car_cell(parts.params_cell);
            return apply_fixed<3>(cell, definition, car_sym(p), first, parts.body_cell, cdr_cell(p));
        }
    }
    return apply_lambda<Half>(cell, definition, form, EXPR);
}

}  // namespace

// The symbol's definition was a lambda expression when it was made; the
// expression itself may have changed since.
Half direct_expr(Cell* cell, Cell* form) {
#if defined(__EMSCRIPTEN__)
    if (engine_stack_low()) return on_fresh_stack([=] { return direct_expr(cell, form); });
#endif
    Cell* definition = cell_of(car_sym(form)->function);
    if (!is_lambda(definition)) return eval_form_value(cell);
    return apply_expr(cell, definition, form);
}

Half apply_guarded_lambda(Cell* cell, Cell* definition, Cell* form) {
    if (Cell* only_form = only_argument_form(form)) {
        LambdaParts parts = lambda_parts(definition);
        if (Symbol* only = single_parameter(parts.params_cell)) {
            check_interrupt();
            return apply_one_guarded(cell, only, only_form, parts.body_cell);
        }
    }
    return apply_lambda<Half>(cell, definition, form, EXPR);
}

Cell* eval_form_or_fail(Cell* cell) {
    if (cell->car_tag == TAG_CELL) return eval_form(cell);
    current_form = cell;
    raise_error(ERROR_NOT_FUNCTION);
}

Cell* eval_args(Cell* form) {
    if (form->cdr_tag != TAG_CELL) return nil_record_as_cell();
    return eval_argument_list<false>(cdr_cell(form), nullptr, nullptr);
}

bool values_equal(const Cell* a, const Cell* b) {
    if (a->car_tag != b->car_tag) return false;
    if (a->car == b->car) return true;
    if (a->car_tag != TAG_CELL) return atoms_equal(a->car_tag, a->car, b->car);
    check_stack();
    const Cell* x = car_cell(a);
    const Cell* y = car_cell(b);
    for (;;) {
        if (!values_equal(x, y)) return false;
        if (x->cdr_tag != y->cdr_tag) return false;
        if (x->cdr_tag != TAG_CELL) return atoms_equal(x->cdr_tag, x->cdr, y->cdr);
        x = cdr_cell(x);
        y = cdr_cell(y);
        if (x == y) return true;
        check_interrupt();
    }
}

}  // namespace velk
