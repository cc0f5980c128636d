/*
 * Compares exact printer output for values that come from the reader or are built cell by cell:
 * the console layout, the layout for file slots, arrays and a very long list. The console cases
 * include the space that follows a closing parenthesis, so a change in spacing alone makes them
 * fail.
 */
#include <cstdio>

#include "fixture.h"

namespace velk::testing {
namespace {

using Printer = Interpreter;

TEST_F(Printer, ConsoleLayouts) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"(1 \"ab\" c 2.5)", "( 1 ab c 2.5 ) "},
        {"(1 . 2)", "( 1 . 2 ) "},
        {"(a . \"s\")", "( a . s ) "},
        {"(a . b)", "( a . b ) "},
        {"(a . 1.5)", "( a . 1.5 ) "},
        {"(nil)", "( nil ) "},
        {"((1) 2)", "( ( 1 ) 2 ) "},
        {"3.0", "3"},
        {"1000000", "1e+06"},
        {"0.1", "0.1"},
        {"\"ab\"", "ab"},
        {"\"\"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(reprint(c.text), c.printed) << c.text;
}

TEST_F(Printer, PrintEndsWithLineFeedPrincDoesNot) {
    Cell* v = read("(a)");
    console_output().clear();
    print_value(PRINT_CONSOLE, v);
    EXPECT_EQ(console_output(), "( a ) \n");
    console_output().clear();
    EXPECT_EQ(print_value(PRINT_INLINE, v), v);
    EXPECT_EQ(console_output(), "( a ) ");
    console_output().clear();
    print_value(7 + FILE_SLOTS, v);
    EXPECT_EQ(console_output(), "") << "a mode naming nothing writes nothing";
}

TEST_F(Printer, FileLayoutQuotesStrings) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    // The stream goes straight into slot 3, so print_value(3, ...) reaches it without any file
    // being opened.
    file_table[3] = {f, SLOT_WRITE};
    for (const char* t : {"(1 \"ab\" c 2.5)", "(a . \"s\")", "\"x\\\"y\"", "(1 . 2)"}) print_value(3, read(t));
    // An open_memstream buffer and its size are valid after a flush or close, so the close has to
    // come before the comparison.
    std::fclose(f);
    file_table[3].status = SLOT_FREE;
    // The third text stops at its second quote, because a backslash escapes nothing in the reader:
    // the string is x and a backslash, and y is not printed.
    EXPECT_EQ(std::string(text, size), "( 1 \"ab\" c 2.5 ) \n( a . \"s\" ) \n\"x\\\"\n( 1 . 2 ) \n");
    std::free(text);
}

TEST_F(Printer, IntegersAndArrays) {
    Cell* c = new_cell();
    set_car(c, TAG_INT, int_word(-42));
    EXPECT_EQ(printed(c), "-42");
    // An array is a block whose first cell holds the length and whose elements follow, hence 4
    // cells for 3 elements. It comes from calloc, so the test frees it.
    auto* block = static_cast<Cell*>(std::calloc(4, sizeof(Cell)));
    set_car(block, TAG_INT, int_word(3));
    for (int i = 0; i < 3; i++) {
        set_car(block + 1 + i, TAG_SYMBOL, NIL());
        block[1 + i].mark = 1;
    }
    set_car(c, TAG_ARRAY, word_of(block));
    EXPECT_EQ(printed(c), "#( nil nil nil )");
    Cell* list = read("(1)");
    set_cdr(car_cell(list), TAG_ARRAY, word_of(block));
    EXPECT_EQ(printed(list), "( 1 . #( nil nil nil ) ) ");
    std::free(block);
}

TEST_F(Printer, LongListPrintsWithoutRecursion) {
    heap_block_limit = 100;
    Cell* head = new_cell();
    Protect keep(head);
    set_car(head, TAG_SYMBOL, word_of(&sym_t));
    Cell* tail = head;
    for (int i = 0; i < 200000; i++) {
        Cell* c = new_cell();
        set_car(c, TAG_SYMBOL, word_of(&sym_t));
        set_cdr_cell(tail, c);
        tail = c;
    }
    Cell* carrier = new_cell();
    set_car_cell(carrier, head);
    std::string out = printed(carrier);
    // "( " gives 2 characters, each of the 200001 cells gives "t " and the end gives ") ", which
    // makes 400006.
    EXPECT_EQ(out.size(), 2 + 200001 * 2 + 2);
}

}  // namespace
}  // namespace velk::testing
