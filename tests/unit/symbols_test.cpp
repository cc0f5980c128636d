/*
 * Checks the symbol table through the list that starts at `oblist_head`: its contents after
 * start-up, how `intern` finds or adds names, and the fixed records such as `sym_nil` and `sym_t`.
 * The tests compare `Symbol` records rather than the cells that lead to them, since one symbol can
 * be reached through several cells. Exact lengths and positions are expected, so symbols left over
 * from another test would upset them.
 */
#include <vector>

#include "fixture.h"
#include "ui/text/completion.h"

namespace velk::testing {
namespace {

using Symbols = Interpreter;

// Reads each car before testing the cdr, so the head's own name comes first and the last cell is
// included. Needs an uncircular list with a symbol in every car.
std::vector<std::string> oblist_names() {
    std::vector<std::string> names;
    for (Cell* c = &oblist_head;; c = cdr_cell(c)) {
        names.push_back(chain_string(car_sym(c)->name));
        if (c->cdr_tag != TAG_CELL) break;
    }
    return names;
}

// Completion walks the oblist as a program may have left it: a number in
// it is no name, and a circular one still ends.
TEST_F(Symbols, CompletionReadsAChangedOblist) {
    Cell* first = cdr_cell(&oblist_head);
    Cell* second = cdr_cell(first);
    Cell* last = second;
    while (last->cdr_tag == TAG_CELL) last = cdr_cell(last);
    // Both word and tag are kept, since the car must be put back exactly before the final check.
    Half first_car = {first->car, first->car_tag};
    set_car(first, TAG_INT, 7);
    // The ring starts at `second`, which holds ms_right, so the walk meets the number first and
    // then a loop containing the match.
    set_cdr_cell(last, second);
    std::vector<std::string> names = symbols_starting_with("ms_r");
    EXPECT_FALSE(names.empty());
    // Repeats of the name are tolerated while the list is circular; once it is mended, exactly one
    // is expected.
    for (const std::string& name : names) EXPECT_EQ(name, "ms_right");
    set_cdr_nil(last);
    set_car(first, static_cast<std::uint8_t>(first_car.tag), first_car.word);
    EXPECT_EQ(symbols_starting_with("ms_r"), std::vector<std::string>{"ms_right"});
}

TEST_F(Symbols, OblistAfterStartUp) {
    std::vector<std::string> names = oblist_names();
    ASSERT_EQ(names.size(), 8u + BUILTIN_COUNT);
    EXPECT_EQ(names[0], "oblist");
    EXPECT_EQ(names[1], "ms_left");
    EXPECT_EQ(names[2], "ms_right");
    std::vector<std::string> tail(names.end() - 9, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"equal", "eq", "super", "self", "lambda", "quote", "t", "f", "nil"}));
    // The symbol's value is the live list itself, so a program can alter it as the completion test
    // does.
    EXPECT_EQ(sym_oblist.value_tag, TAG_CELL);
    EXPECT_EQ(cell_of(sym_oblist.value), &oblist_head);
}

TEST_F(Symbols, BuiltinKindsAndSharedRoutines) {
    EXPECT_EQ(find_symbol("car")->kind, SUBR);
    EXPECT_EQ(find_symbol("setq")->kind, FSUBR);
    EXPECT_EQ(find_symbol("quote")->kind, FSUBR);
    EXPECT_EQ(find_symbol("nil")->kind, CONSTANT);
    EXPECT_EQ(find_symbol("first")->function, find_symbol("car")->function);
    EXPECT_EQ(find_symbol("<")->function, find_symbol("lessp")->function);
    EXPECT_NE(find_symbol("first"), find_symbol("car"));
    int fsubrs = 0;
    for (int i = 0; i < BUILTIN_COUNT; i++) fsubrs += builtin_table[i].kind == FSUBR;
    EXPECT_EQ(fsubrs, 12);
}

TEST_F(Symbols, InternFindsOrMakesOnce) {
    Cell* first = intern("foo");
    Symbol* foo = car_sym(first);
    EXPECT_EQ(foo->kind, ORDINARY);
    EXPECT_EQ(car_sym(cdr_cell(&oblist_head)), foo) << "a new symbol comes right after the head";
    // Measured after foo was added, so the second `intern` must leave it unchanged.
    std::size_t length = oblist_names().size();
    Cell* again = intern("foo");
    EXPECT_EQ(car_sym(again), foo);
    EXPECT_NE(again, cdr_cell(&oblist_head)) << "an existing symbol comes in a fresh cell";
    EXPECT_EQ(oblist_names().size(), length);
}

TEST_F(Symbols, NamesAreExactAndCaseSensitive) {
    struct Case {
        const char* name;
        const char* builtin;
        bool same;
    } cases[] = {
        {"Car", "car", false},  {"CAR", "car", false},  {"cadr", "cadr", true},
        {"cad", "cadr", false}, {"list", "list", true}, {"cadddr", "cadddr", true},
    };
    for (const Case& c : cases) {
        Symbol* s = car_sym(intern(c.name));
        EXPECT_EQ(s == find_symbol(c.builtin), c.same) << c.name;
    }
    Cell* four = intern("abcd");
    // The cell after the head is abcd, just added; a shorter or longer name must not match it.
    EXPECT_TRUE(name_equals(cdr_cell(&oblist_head), "abcd"));
    EXPECT_FALSE(name_equals(cdr_cell(&oblist_head), "abc"));
    EXPECT_FALSE(name_equals(cdr_cell(&oblist_head), "abcde"));
    EXPECT_EQ(car_sym(intern("abcd")), car_sym(four));
}

TEST_F(Symbols, NilRecordReadAsACell) {
    Cell* n = nil_record_as_cell();
    EXPECT_EQ(n->car_tag, TAG_SYMBOL);
    // A walk that goes on only at `TAG_CELL` therefore stops here.
    EXPECT_NE(n->cdr_tag, TAG_CELL);
    EXPECT_EQ(n->mark, 1);
    EXPECT_FALSE(is_nil_word(n->car)) << "the first argument of an empty list is not nil";
    EXPECT_FALSE(is_nil_word(n->cdr)) << "an empty list does not have the shape of one argument";
}

TEST_F(Symbols, PredefinedFields) {
    for (Symbol* s : {&sym_nil, &sym_t, &sym_f, &sym_quote, &sym_lambda, &sym_self, &sym_super}) {
        EXPECT_EQ(s->catch_level, -1);
        EXPECT_EQ(s->plist_tag, TAG_SYMBOL);
        EXPECT_TRUE(is_nil_word(s->plist));
    }
    // t evaluates to itself, while f and nil both evaluate to nil.
    EXPECT_EQ(sym_t.value, word_of(&sym_t));
    EXPECT_EQ(sym_nil.value, NIL());
    EXPECT_EQ(sym_f.value, NIL());
    EXPECT_EQ(car_sym(&t_cell), &sym_t);
    EXPECT_EQ(car_sym(&nil_cell), &sym_nil);
}

}  // namespace
}  // namespace velk::testing
