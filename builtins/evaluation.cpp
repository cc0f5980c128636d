#include "builtins/evaluation.h"

#include "core/args.h"
#include "core/interrupt.h"
#include "core/list_builder.h"
#include "eval/eval.h"
#include "eval/frame_call.h"

namespace velk {

Cell* bi_eval(Cell* args) {
    Protect keep(args);
    return eval(args);
}

Cell* bi_apply(Cell* args) {
    if (is_args_none(args)) raise_error(ERROR_ARGUMENT_COUNT);
    // Numbers held as integers and strings are refused here; other values in function position are
    // left to eval.
    if (args->car_tag == TAG_INT || args->car_tag == TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
    Cell* list = next_arg(args);
    if (has_second(args)) {
        // Turns the argument list itself into the call: f and (1 2) become (f 1 2). The given list
        // is shared, not copied, and arguments after it drop out.
        set_cdr(args, list->car_tag, list->car);
    } else {
        set_cdr_nil(args);
    }
    Protect keep(args);
    Cell* form = carry_list(args);
    Protect keep_form(form);
    return eval(form);
}

namespace {

// The call (fn . list) of apply, the list the value of the form `second`.
// The call lives in this frame; error reports see it as they would see the
// routine's fresh cells. The list waits on the value stack for the call, a
// quoted one too: the call may change the form.
[[gnu::always_inline]] inline Half apply_value(Cell* cell, Half fn, Cell* second) {
    // A quoted list, the usual one, is read in place: the call of quote
    // would only set current_form, which is set next.
    Half list;
    if (!quoted_form_value(second, list)) {
        list = eval_value(second);
        if (is_thrown(list)) [[unlikely]]
            return list;
    }
    KeepValue keep_list(list);
    current_form = cell;
    if (fn.tag == TAG_INT || fn.tag == TAG_STRING) raise_error(ERROR_ARGUMENT_TYPE);
    FrameCall call(cell, static_cast<std::uint8_t>(fn.tag), fn.word, static_cast<std::uint8_t>(list.tag), list.word);
    Half result;
    try {
        result = call_value(&call.carrier, &call.call, head_direct(&call.call));
    } catch (LispError& error) {
        call.reports.unwound(error);
        throw;
    } catch (const LispThrow&) {
        call.reports.returned();
        throw;
    }
    // A throw on its way leaves current_form as a return does.
    call.reports.returned();
    return result;
}

}  // namespace

// On the value path the call (fn . list) is entered as eval_value enters a
// form, and apply itself takes no argument list. The function waits on the
// value stack while the list is computed and the call runs, unless it is a
// symbol: symbols live for the whole run.
Half direct_apply(Cell* cell, Cell* form) {
    Cell* a = two_argument_forms(form);
    if (!a) return general_value(cell);
    Half fn = eval_value(a);
    if (is_thrown(fn)) [[unlikely]]
        return fn;
    Cell* second = a->cdr_tag == TAG_CELL ? cdr_cell(a) : nil_record_as_cell();
    if (fn.tag == TAG_SYMBOL) return apply_value(cell, fn, second);
    KeepValue keep_fn(fn);
    return apply_value(cell, fn, second);
}

Cell* bi_evlis(Cell* args) {
    if (!exactly_one(args)) raise_error(ERROR_ARGUMENT_COUNT);
    if (args->car_tag != TAG_CELL) return &nil_cell;
    Protect keep(args);
    ListBuilder values;
    for (Cell* c = car_cell(args);; c = cdr_cell(c)) {
        Cell* value;
        {
            // The evaluated form may unlink c from its list, yet its cdr is still needed to go on.
            Protect keep_c(c);
            value = eval(c);
        }
        values.append(value);
        // Read after the evaluation, so changes the form made to the list are followed. A dotted
        // tail is ignored.
        if (c->cdr_tag != TAG_CELL) break;
    }
    return values.finish();
}

namespace {

enum class MapKind { each, collect, splice };

// Whether applying fn reads its call's cells and keeps none: a list (a
// lambda expression, or nil without a call), a built-in that takes its
// arguments evaluated, or a definition by a lambda expression. An FSUBR,
// an FEXPR or a MACRO may keep its argument cells, a send its call. Asked
// at each element: a definition may change while the map runs.
inline bool call_only_read(const Cell* fn) {
    if (fn->car_tag == TAG_CELL) return true;
    if (fn->car_tag != TAG_SYMBOL) return false;
    const Symbol* s = car_sym(fn);
    return s->kind == SUBR || (s->kind == EXPR && is_lambda_expression(s->function_tag, s->function));
}

Cell* map_over(Cell* args, MapKind kind) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    Cell* list_arg = cdr_cell(args);
    if (list_arg->car_tag != TAG_CELL) raise_error(ERROR_ARGUMENT_TYPE);
    Protect keep(args);
    Cell* head = new_cell();
    set_car(head, TAG_SYMBOL, NIL());
    Protect keep_head(head);
    Cell* tail = head;
    Cell* carrier = nullptr;
    Cell* arg = nullptr;
    ProtectSlot keep_carrier(&nil_cell);
    ProtectSlot keep_x(&nil_cell);
    for (Cell* x = car_cell(list_arg);; x = cdr_cell(x)) {
        check_interrupt();
        // The element is kept apart from the list: the call may change it.
        keep_x.set(x);
        // A call that only reads its cells leaves them to serve the next
        // element too, unless an error report could still name them.
        if (!carrier || !call_only_read(args) || current_form == carrier || current_form == arg) {
            Cell* call;
            new_cell_triple(&call, &arg, &carrier);
            init_copy_car(call, args);
            init_cdr(call, TAG_CELL, word_of(arg));
            init_car(carrier, TAG_CELL, word_of(call));
            keep_carrier.set(carrier);
        }
        copy_car(arg, x);
        Cell* slot = nullptr;
        if (kind == MapKind::collect) {
            slot = new_cell();
            set_car(slot, TAG_SYMBOL, NIL());
            set_cdr_cell(tail, slot);
            tail = slot;
        }
        Half result = unless_thrown(eval_value(carrier));
        if (kind == MapKind::collect) {
            set_car(slot, static_cast<std::uint8_t>(result.tag), result.word);
        } else if (kind == MapKind::splice) {
            if (result.tag == TAG_CELL) {
                set_cdr(tail, TAG_CELL, result.word);
                tail = cell_of(result.word);
                // A result that shares a list already joined makes the
                // chain circular: the walk must stay interruptible.
                while (tail->cdr_tag == TAG_CELL) {
                    tail = cdr_cell(tail);
                    check_interrupt();
                }
            } else if (!is_nil(result)) {
                raise_error(ERROR_ARGUMENT_TYPE);
            }
        }
        if (x->cdr_tag != TAG_CELL) break;
    }
    if (kind == MapKind::each) return &t_cell;
    set_car(head, head->cdr_tag, head->cdr);
    return head;
}

}  // namespace

Cell* bi_mapc(Cell* args) { return map_over(args, MapKind::each); }
Cell* bi_mapcar(Cell* args) { return map_over(args, MapKind::collect); }
Cell* bi_mapcan(Cell* args) { return map_over(args, MapKind::splice); }

Cell* bi_eq(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    return truth(values_eq(half_of(args), half_of(cdr_cell(args))));
}

Half direct_eq(Cell* cell, Cell* form) {
    return direct_two<true>(cell, form, [](Half x, Half y) { return truth_half(values_eq(x, y)); });
}

Cell* bi_equal(Cell* args) {
    if (!exactly_two(args)) raise_error(ERROR_ARGUMENT_COUNT);
    return truth(values_equal(args, cdr_cell(args)));
}

Half direct_equal(Cell* cell, Cell* form) {
    return direct_two<true>(cell, form, [](Half x, Half y) {
        Cell a = outside_cell(x);
        Cell b = outside_cell(y);
        return truth_half(values_equal(&a, &b));
    });
}

}  // namespace velk
