/*
 * Checks how text becomes tokens and then cells, mostly by reading a text and comparing what the
 * printer writes back. A cell returned by read carries the datum in its car half, so the tests
 * that look at cells directly start from there. The last test reads a long list under forced
 * collections and walks it to see that nothing was lost.
 */
#include "fixture.h"
#include "reader/tokenizer.h"

namespace velk::testing {
namespace {

using Reader = Interpreter;

TEST(Tokenizer, NumberOrSymbol) {
    // A digit must come first unless a sign does, after which a dot is enough: -.5 and +. are
    // numbers, .5 is a symbol. An exponent may lack its digits.
    const char* numbers[] = {"12", "-3", "+5", "1.5", "1.", "1.5e3", "1e-2", "1e", "1e+", "+.", "-.5", "007", "3E2"};
    const char* symbols[] = {"+", "-", "++", "--", ".5", "1+", "1-2", "1e5x", "2x", "a", ".", "e1", "+e"};
    for (const char* t : numbers) EXPECT_TRUE(is_number_token(t)) << t;
    for (const char* t : symbols) EXPECT_FALSE(is_number_token(t)) << t;
}

// Quote marks and semicolons inside a token are ordinary characters; a quote mark starting a token
// makes a quote form.
TEST_F(Reader, TokensRead) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"007", "7"},   {"1.5e3", "1500"}, {"1e", "1"}, {"+.", "0"}, {"a'b", "a'b"}, {"(a 'b)", "( a ( quote b ) ) "},
        {"x;y", "x;y"}, {"a\"b", "a\"b"},
    };
    for (const Case& c : cases) EXPECT_EQ(reprint(c.text), c.printed) << c.text;
}

TEST_F(Reader, StringSourceHasNoEscapes) {
    Cell* ab = read("\"ab");
    ASSERT_EQ(ab->car_tag, TAG_STRING);
    EXPECT_EQ(chain_string(car_cell(ab)), "ab");
    Cell* backslash = read("\"a\\\"b\"");
    ASSERT_EQ(backslash->car_tag, TAG_STRING);
    EXPECT_EQ(chain_string(car_cell(backslash)), "a\\");
    Cell* empty = read("\"\"");
    ASSERT_EQ(empty->car_tag, TAG_STRING);
    EXPECT_EQ(chain_string(car_cell(empty)), "");
}

// End of text closes open lists, whatever follows a dotted tail is dropped, and a dot counts only
// when it stands alone.
TEST_F(Reader, ListShapes) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"()", "nil"},
        {"(a b . c)", "( a b . c ) "},
        {"(a . b c)", "( a . b ) "},
        {"(a .)", "( a ) "},
        {"(a . (b c))", "( a b c ) "},
        {"'a", "( quote a ) "},
        {"'(1 2)", "( quote ( 1 2 ) ) "},
        {"((a) b)", "( ( a ) b ) "},
        {"(a (b (c", "( a ( b ( c ) ) ) "},
        {"(a . b . c)", "( a . b ) "},
        {"(.a b)", "( .a b ) "},
    };
    for (const Case& c : cases) EXPECT_EQ(reprint(c.text), c.printed) << c.text;
}

TEST_F(Reader, EmptyOrClosingTextIsTheEndSentinel) {
    // The address is compared because () prints as nil too, so printed text couldn't identify the
    // sentinel.
    EXPECT_EQ(read(""), &nil_cell);
    EXPECT_EQ(read(")"), &nil_cell);
    EXPECT_EQ(read("   "), &nil_cell);
}

// Where floats are boxed, each one read has a box of its own.
TEST_F(Reader, TwoFloatsFromOneTextAreTwoNumbers) {
    Cell* list = read("(1.5 1.5)");
    Cell* first = car_cell(list);
    Cell* second = cdr_cell(first);
    if (!VELK_UNBOXED_FLOATS) {
        EXPECT_NE(first->car, second->car);
    }
    EXPECT_EQ(float_of(first), float_of(second));
}

TEST_F(Reader, LongListReadsUnderCollectionAtEveryAllocation) {
    std::string text = "(";
    for (int i = 0; i < 20000; i++) text += "x" + std::to_string(i % 50) + " \"s\" 1.5 ";
    text += ")";
    heap_block_limit = 100;
    set_gc_stress(997);
    Cell* list = read(text.c_str());
    set_gc_stress(0);
    // The list must be protected before the full collection, since only this local variable refers
    // to it.
    Protect keep(list);
    collect_garbage();
    int n = 0;
    for (Cell* c = car_cell(list);; c = cdr_cell(c)) {
        int k = n % 3;
        if (k == 0) {
            ASSERT_EQ(c->car_tag, TAG_SYMBOL);
        } else if (k == 1) {
            ASSERT_EQ(chain_string(car_cell(c)), "s");
        } else {
            ASSERT_EQ(float_of(c), 1.5);
        }
        n++;
        // The last element is counted before the loop leaves, so 20000 groups of three must give
        // exactly 60000.
        if (c->cdr_tag != TAG_CELL) break;
    }
    EXPECT_EQ(n, 60000);
}

}  // namespace
}  // namespace velk::testing
