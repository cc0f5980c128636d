// The host's interface: texts evaluated as load evaluates a script's, with
// the output, the value and any error handed back as data.
#include "core/interrupt.h"
#include "fixture.h"

namespace velk::testing {
namespace {

using Embed = Interpreter;

TEST_F(Embed, TextsGiveTheirOutputAndLastValue) {
    struct Case {
        const char* text;
        const char* output;
        const char* value;
    };
    const Case cases[] = {
        {"(plus 1 2)", "", "3\n"},
        {"(print 'a)\n(print 'b)\n7", "a\nb\n", "7\n"},
        // As load reads a file: one datum a line, the rest of it dropped.
        {"(print 'a) (print 'b)", "a\n", "a\n"},
        {"(setq x 5)\n; a comment line\n(list x\n  x)\n", "", "( 5 5 ) \n"},
        {"(de 'sq '(lambda (n) (times n n)))\n(sq 4)", "", "16\n"},
        {"", "", "nil\n"},
        {"   \n\n", "", "nil\n"},
        {"(princ \"hi\")", "hi", "hi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Evaluation e = evaluate_text(c.text);
        EXPECT_FALSE(e.failed);
        EXPECT_FALSE(e.stopped);
        EXPECT_EQ(e.output, c.output);
        EXPECT_EQ(e.value, c.value);
    }
}

TEST_F(Embed, AnErrorStopsTheTextAndComesBackAsData) {
    Evaluation e = evaluate_text("(print 1)\n(de 'car 1)\n(print 2)");
    ASSERT_TRUE(e.failed);
    EXPECT_EQ(e.output, "1\n");
    EXPECT_EQ(e.value, "");
    EXPECT_EQ(e.error.code, ERROR_BUILTIN_ARGUMENT);
    EXPECT_EQ(e.error.form, "( de ( quote car ) 1 ) \n");
    ASSERT_FALSE(e.error.trace.empty());
    EXPECT_NE(e.error.trace[0].find("(text):2:"), std::string::npos) << e.error.trace[0];
    // Nothing was reported on the console, and the text's slot is closed.
    console_output().clear();
    EXPECT_EQ(evaluate_text("(plus 2 2)").value, "4\n");
    EXPECT_EQ(console_output(), "");
    for (const FileSlot& s : file_table) EXPECT_EQ(s.status, SLOT_FREE);
}

// A restart's symbols are new: the definitions noted for the old ones (whose
// records are given back) play no part in a trace.
TEST_F(Embed, ARestartForgetsTheOldDefinitions) {
    evaluate_text("(de 'f '(lambda (x) (car x)))");
    restart();
    // A lambda of no name is looked for among all the definitions noted.
    Evaluation e = evaluate_text("((lambda (y) (car y)) 5)");
    ASSERT_TRUE(e.failed);
    bool listed = false;
    for (const std::string& line : e.error.trace) listed = listed || line.find("in (lambda 5)") != std::string::npos;
    EXPECT_TRUE(listed);
}

TEST_F(Embed, ByeStopsTheSession) {
    Evaluation e = evaluate_text("(bye)\n(print 3)");
    EXPECT_TRUE(e.stopped);
    EXPECT_FALSE(e.failed);
    EXPECT_EQ(e.output, "");
}

TEST_F(Embed, AnInterruptEndsTheEvaluationWithError31) {
    interrupt_session();
    Evaluation e = evaluate_text("(loop () (setq n 1))");
    interrupt_requested = 0;
    ASSERT_TRUE(e.failed);
    EXPECT_EQ(e.error.code, ERROR_INTERRUPTED);
    EXPECT_EQ(evaluate_text("'(still here)").value, "( still here ) \n");
}

TEST_F(Embed, ThrowsEndWhereTheirCatchIs) {
    EXPECT_EQ(evaluate_text("(catch a (throw a 2))").value, "2\n");
    Evaluation e = evaluate_text("(catch a (throw b 1))");
    ASSERT_TRUE(e.failed);
    EXPECT_EQ(e.error.code, ERROR_THROW_WITHOUT_CATCH);
}

TEST_F(Embed, ASessionStartsAfresh) {
    evaluate_text("(setq kept 1)");
    stop_session();
    ASSERT_TRUE(start_session());
    EXPECT_EQ(evaluate_text("kept").value, "nil\n");
}

}  // namespace
}  // namespace velk::testing
