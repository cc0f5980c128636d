// A built-in with a direct entry has two ways in: its routine (eval's path)
// and the direct entry (eval_value's path). For every such built-in of the
// registry, and every shape of arguments below, both ways must print the
// same, answer the same value and end in the same error or throw.
#include <map>
#include <vector>

#include "eval/control.h"
#include "fixture.h"

namespace velk::testing {
namespace {

// What one evaluation did.
struct Outcome {
    std::string output;
    std::string value;
    bool failed = false;
    ErrorCode code{};
    std::string form;  // the error's form
    std::string left;  // what a later error report would name
    bool thrown = false;
    bool fatal = false;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "output \"" << o.output << "\", ";
    if (o.failed) return out << "error " << o.code << " in " << o.form;
    if (o.thrown) return out << "a throw";
    return out << "value " << o.value << (o.fatal ? " (fatal)" : "") << ", current form " << o.left;
}

// The variables the shapes use, set afresh before each evaluation.
constexpr const char* SETUP[] = {"(setq x '(1 2 3))",
                                 "(setq n 5)",
                                 "(setq s \"str\")",
                                 "(setq v (vector 10 20 30))",
                                 "(setq velk-tag 'velk-tag)",
                                 "(de 'velk-twice '(lambda (y) (plus y y)))",
                                 "(class 'velk-account '(nil ((n . 0)) ((b . 1)) nil ((get (lambda () b)) "
                                 "(add (lambda (y) (setq b (plus b y)))))))",
                                 "(instance 'velk-account 'velk-acc)",
                                 "(putprop 'velk-tag 7 'velk-p)"};

// Argument shapes for every SUBR: counts, types, variables, forms with
// output, errors and throws inside the arguments.
const std::vector<std::string> SUBR_SHAPES = {
    "",
    "1",
    "0",
    "-2.5",
    "7 2",
    "2 0",
    "-7 2",
    "1.5 2",
    "1 2 3",
    "1 2 3 4",
    "1.5 -2 0.25",
    "1 'a 3",
    "1 2 'a",
    "(print 1) (print 2) (print 3)",
    "1 2 (throw velk-tag 5)",
    "'a",
    "'a 'b",
    "'a 'a",
    "nil",
    "t",
    "nil nil",
    "x",
    "x 1",
    "'(1 2 3)",
    "'(a . b)",
    "'(1) '(2)",
    "x '(4)",
    "\"str\"",
    "\"str\" \"str\"",
    "s",
    "s 0",
    "v",
    "v 1",
    "v 5",
    "v -1",
    "v 'a",
    "1 'a",
    "'a 1",
    "(car x) (cdr x)",
    "n n",
    "(print 5)",
    "(print 1) (print 2)",
    "(throw velk-tag 3)",
    "1 (throw velk-tag 4)",
    "(car 1 2)",
    "1 (car 1 2)",
    "(no-such-function 1)",
    "(setq n 9) n",
    "(rplaca x 9) '(5)",
    "(cons 1 2)",
    "(list 1 2) (list 3)",
    "1 (quote)",
    "'a (quote a b)",
};

// A built-in whose direct entry makes a call of its own takes these too:
// calls of every kind of function, with errors and throws inside them.
const std::map<std::string, std::vector<std::string>> MORE_SUBR_SHAPES = {
    {"apply",
     {"'plus '(1 2)",
      "'car '(x)",
      "'car '(1)",
      "'list '(n (print 1))",
      "'cons '(1)",
      "'quote '(a b)",
      "'setq '(n 7)",
      "'(lambda (y) (plus y n)) '(2)",
      "'velk-twice '(3)",
      "'velk-twice '(1 2)",
      "'velk-twice '((throw velk-tag 5))",
      "'velk-acc '('add 2)",
      "'velk-acc '('add 1 2)",
      "'velk-acc '('get)",
      "'velk-acc '('nothing)",
      "'velk-acc '((car x))",
      "'velk-acc '('add (car 1 2))",
      "'velk-acc '('add (throw velk-tag 5))",
      "'velk-account '('get)",
      "'car",
      "'velk-acc",
      "nil '(1)",
      "1.5 '(1)",
      "'velk-twice 3"}},
    // The indicator is read in place when it is quoted, so quoted shapes
    // that quote itself answers unlike a symbol, and every other form
    // beside them.
    {"get",
     {"velk-tag 'velk-p", "velk-tag 'velk-q", "velk-tag (quote velk-p extra)", "velk-tag (quote)", "velk-tag '5",
      "velk-tag ''velk-p", "nil 'velk-p", "nil '5", "x 'velk-p", "5 'velk-p", "s 'velk-p", "1.5 '5",
      "velk-tag velk-tag", "velk-tag (print 'velk-p)", "(print 'velk-tag) 'velk-p", "(throw velk-tag 1) 'velk-p",
      "velk-tag (throw velk-tag 2)", "velk-tag (car 1 2)"}},
    {"putprop",
     {"velk-tag 8 'velk-p", "velk-tag n 'velk-q", "velk-tag (print 1) 'velk-p", "velk-tag 1 (quote velk-p extra)",
      "velk-tag 1 (quote)", "velk-tag 1 '5", "velk-tag 1 ''velk-p", "nil 1 'velk-p", "x 1 'velk-p", "'velk-p x 'velk-p",
      "velk-tag 'v (print 'velk-p)", "(print 'velk-tag) (print 2) 'velk-p", "velk-tag (throw velk-tag 5) 'velk-p",
      "velk-tag 1 (throw velk-tag 6)", "(throw velk-tag 7) 1 'velk-p", "velk-tag 1 (car 1 2)", "(car 1 2) 1 'velk-p",
      "velk-tag (list 1 2) 'velk-p"}},
    {"substr",
     {"s 1 2", "s 2 2", "s 0 0", "s 0 2", "s 3 1", "s 4 4", "s 2 9", "s -1 2", "s 1.5 2.9", "s 'a 2", "s 1 'a", "x 1 1",
      "\"abcdef\" n n", "s n 2", "s (print 1) 2", "(print s) 1 1", "s 1 (car 1 2)", "s 1 (throw velk-tag 5)"}},
};

// The special forms take their own shapes; one that loops must end.
const std::map<std::string, std::vector<std::string>> FSUBR_SHAPES = {
    {"prog",
     {"", "()", "() 1", "(a) (setq a 1) (return a)", "(a b) (setq a 1) (go out) (setq a 2) out (return a)", "1",
      "(1) 2", "() (go nowhere)", "() (return 1 2)", "(a)", "() (print 1) (print 2)", "() (throw velk-tag 5)",
      "(x) (return x)", "() (car 1 2)"}},
    {"loop",
     {"() (return 1)", "(i) (setq i 1) (return i)", "(i) (cond ((null i) (setq i 1)) (t (return i)))",
      "(i) (cond (i (return i))) (setq i (print 2))", "() (throw velk-tag 6)", "1 (return 2)", "() (car 1 2)",
      "(a 1) (return 3)"}},
    {"go", {"", "a", "1", "a b", "(print 1)"}},
    {"cond",
     {"", "(t 1)", "(nil 1) (t 2)", "((print 1) 2)", "(1)", "1", "(nil)", "(x (car x))", "((throw velk-tag 7))",
      "(t (car 1 2))", "(nil 1) (nil 2)"}},
    {"if",
     {"", "t", "t 1", "nil 1", "nil 1 2", "t 1 2", "(print 1) 2 3", "1 2 3 4", "(null x) 1 2", "(not n) 1 2",
      "(throw velk-tag 8) 1", "t (throw velk-tag 9)", "(car 1 2) 1"}},
    {"setq", {"", "x", "x 1", "x 1 n 2", "1 2", "x (print 3)", "x (throw velk-tag 1)", "nil 1", "t 1", "x (car 1 2)"}},
    {"catch",
     {"", "a", "a 1", "a (throw a 2)", "a (throw b 2)", "1 2", "velk-tag (throw velk-tag 3)", "a (print 4) 5",
      "a (car 1 2)"}},
    {"throw", {"", "a", "a 1", "velk-tag 1", "velk-tag (print 2)", "1 2", "velk-tag (car 1 2)"}},
    {"and", {"", "1", "nil", "1 2", "1 nil 2", "(print 1) nil (print 2)", "(throw velk-tag 3)", "t (car 1 2)"}},
    {"or", {"", "1", "nil", "nil 2", "nil nil", "(print 1) (print 2)", "nil (throw velk-tag 3)", "nil (car 1 2)"}},
};

// Where a call is evaluated: alone, inside a catch, as a prog's step.
const char* const CONTEXTS[] = {"%s", "(catch velk-tag %s)", "(prog () (return %s))", "(prog () %s)"};

class DirectEntries : public Interpreter {
protected:
    static Outcome run(const std::string& text, bool direct) {
        Outcome o;
        reset_session_state();
        fatal_flag = false;
        for (const char* line : SETUP) eval(read(line));
        Cell* form = read(text.c_str());
        Protect keep(form);
        console_output().clear();
        try {
            Cell* result;
            if (direct) {
                Half h = eval_value(form);
                if (is_thrown(h)) {
                    o.thrown = true;
                    result = nullptr;
                } else {
                    result = carrier_of(h);
                }
            } else {
                result = eval(form);
            }
            o.output = console_output();
            if (result) o.value = printed(result);
            o.left = printed(current_form);
        } catch (const LispError& e) {
            o.output = console_output();
            o.failed = true;
            o.code = e.code;
            o.form = printed(e.form);
        } catch (const LispThrow&) {
            o.output = console_output();
            o.thrown = true;
        } catch (const FatalStop&) {
            o.output = console_output();
        }
        o.fatal = fatal_flag;
        return o;
    }
    // Every shape of a built-in in every context, through both ways in.
    static void expect_same_by_both_ways(const char* name, const std::vector<std::string>& shapes) {
        restart();  // what the cases before left goes
        for (const std::string& shape : shapes) {
            std::string call = "(" + std::string(name) + (shape.empty() ? "" : " " + shape) + ")";
            for (const char* context : CONTEXTS) {
                char text[512];
                std::snprintf(text, sizeof text, context, call.c_str());
                Outcome by_routine = run(text, false);
                Outcome by_direct = run(text, true);
                EXPECT_EQ(by_direct, by_routine) << text;
            }
        }
    }
};

TEST_F(DirectEntries, AnswerAsTheirRoutines) {
    bool subr_seen = false, fsubr_seen = false;
    for (int i = 0; i < BUILTIN_COUNT; i++) {
        const BuiltinEntry& entry = builtin_table[i];
        // The general entry is compared below, on a sample.
        if (!entry.direct || entry.direct == subr_value) continue;
        const std::vector<std::string>* shapes = &SUBR_SHAPES;
        if (entry.kind == FSUBR) {
            auto found = FSUBR_SHAPES.find(entry.name);
            if (found == FSUBR_SHAPES.end()) {
                ADD_FAILURE() << entry.name << " has a direct entry: give its argument shapes in FSUBR_SHAPES";
                continue;
            }
            shapes = &found->second;
        }
        (entry.kind == FSUBR ? fsubr_seen : subr_seen) = true;
        std::vector<std::string> all_shapes = *shapes;
        if (auto more = MORE_SUBR_SHAPES.find(entry.name); more != MORE_SUBR_SHAPES.end())
            all_shapes.insert(all_shapes.end(), more->second.begin(), more->second.end());
        expect_same_by_both_ways(entry.name, all_shapes);
    }
    // Both kinds were compared: the registry was read.
    EXPECT_TRUE(subr_seen);
    EXPECT_TRUE(fsubr_seen);
}

// The SUBRs without an entry of their own share the general one: a sample
// of them, arguments in the arena and on the heap, values that are fresh
// lists, predicates, and routines that map or evaluate.
TEST_F(DirectEntries, GeneralEntryAnswersAsTheRoutines) {
    for (const char* name : {"copy", "pair", "divide", "expt", "arrayp", "objectp", "append", "nconc", "evlis", "eval",
                             "mapcar", "mapcan"}) {
        const BuiltinEntry* entry = nullptr;
        for (int i = 0; i < BUILTIN_COUNT; i++)
            if (std::string(builtin_table[i].name) == name) entry = &builtin_table[i];
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->direct, subr_value) << name << " has an entry of its own: sample another";
        expect_same_by_both_ways(name, SUBR_SHAPES);
    }
}

}  // namespace
}  // namespace velk::testing
