// Data at the edge of what the interpreter holds: circular lists handed to
// the walks, and a source file of one datum of 10 MB. Each case ends with a
// value, stops in order, or gives way to an interrupt; none crashes, and a
// walk that cannot end takes no memory while it runs.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "core/interrupt.h"
#include "eval/eval.h"
#include "fixture.h"

namespace velk::testing {
namespace {

class Limits : public Interpreter {
protected:
    static Cell* run(const char* text) {
        Cell* form = read(text);
        Protect keep(form);
        return eval(form);
    }
};

// Raises the interrupt flag after a while, as the SIGINT handler does when
// the user presses Ctrl-C during a long walk.
class CtrlCLater {
public:
    CtrlCLater()
        : thread_([this] {
              for (int i = 0; i < 200 && !done_; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (!done_) interrupt_requested = 1;
          }) {}
    ~CtrlCLater() {
        done_ = true;
        thread_.join();
        interrupt_requested = 0;
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

enum class End { Value, Interrupted, OutOfMemory, StackOverflow };

struct Walk {
    const char* form;
    End end;
};

// c and d are equal rings of three cells; k holds itself as its car.
const Walk walks[] = {
    {"(length c)", End::Interrupted},
    {"(equal c d)", End::Interrupted},
    {"(equal c c)", End::Value},
    {"(equal c '(1 2 3))", End::Value},
    {"(print c)", End::Interrupted},
    {"(append (list 0) c)", End::Value},
    {"(length (append (list 0) c))", End::Interrupted},
    {"(nth 2000000000 c)", End::Interrupted},
    {"(nthcdr 2000000000 c)", End::Interrupted},
    {"(append c (list 0))", End::OutOfMemory},
    {"(copy c)", End::OutOfMemory},
    {"(print k)", End::StackOverflow},
    {"(equal k k)", End::Value},
    {"(copy k)", End::StackOverflow},
};

TEST_F(Limits, CircularListsEndOrGiveWayToAnInterrupt) {
    // Output is counted, not kept, so that an endless print takes no memory
    // here either; the last lines tell how a stop was reported.
    static std::string last_output;
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.form);
        restart();
        fatal_flag = false;
        run("(setq c (list 1 2 3))");
        run("(setq d (list 1 2 3))");
        run("(setq k (list 1))");
        run("(rplacd (cddr c) c)");
        run("(rplacd (cddr d) d)");
        run("(rplaca k k)");
        last_output.clear();
        set_console({[](const char* t) {
                         last_output += t;
                         if (last_output.size() > 200) last_output.erase(0, last_output.size() - 100);
                     },
                     [] {}, [] { console_closed(); }});
        int blocks = block_count();
        int depth = protect_depth();
        End end = End::Value;
        {
            // Only the walks that cannot end get a Ctrl-C: the others must end
            // by themselves, however slow the build.
            std::optional<CtrlCLater> ctrl_c;
            if (w.end == End::Interrupted) ctrl_c.emplace();
            try {
                run(w.form);
            } catch (const LispError& e) {
                EXPECT_EQ(e.code, ERROR_INTERRUPTED);
                end = End::Interrupted;
            } catch (const FatalStop&) {
                bool no_memory = last_output.find("Cannot get memory !!\n") != std::string::npos;
                bool overflow = last_output.find("Error! Stack over flow!!\n") != std::string::npos;
                EXPECT_NE(no_memory, overflow) << last_output;
                end = no_memory ? End::OutOfMemory : End::StackOverflow;
            }
        }
        set_console({[](const char* t) { console_output() += t; }, [] {}, [] { console_closed(); }});
        EXPECT_EQ(end, w.end);
        EXPECT_EQ(fatal_flag, end == End::OutOfMemory || end == End::StackOverflow);
        if (end == End::Interrupted) {
            EXPECT_EQ(block_count(), blocks) << "the walk took memory while it ran";
            set_protect_depth(depth);
            EXPECT_EQ(printed(run("(plus 1 2)")), "3");
        }
    }
}

// One list of 10 MB spread over 40,000 lines: read in a loop, it stops in
// order when its cells outgrow the heap; the same size of blanks around a
// small datum loads.
TEST_F(Limits, TenMegabyteDatum) {
    char name[] = "/tmp/velk-limits-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    auto write_file = [&](const std::string& line) {
        std::FILE* f = std::fopen(name, "wb");
        std::fputs("(setq big '(start\n", f);
        for (int i = 0; i < 40000; i++) std::fputs(line.c_str(), f);
        std::fputs("end))\n", f);
        std::fclose(f);
    };
    std::string load = std::string("(load \"") + name + "\")";

    std::string elements;
    while (elements.size() < 250) elements += "a ";
    write_file(elements + "\n");
    console_output().clear();
    EXPECT_THROW(run(load.c_str()), FatalStop);
    EXPECT_TRUE(fatal_flag);
    EXPECT_NE(console_output().find("Cannot get memory !!\n"), std::string::npos);
    EXPECT_EQ(block_count(), heap_block_limit);

    restart();
    fatal_flag = false;
    write_file(std::string(250, ' ') + "\n");
    console_output().clear();
    run(load.c_str());
    EXPECT_EQ(console_output(), "big\n");
    EXPECT_EQ(printed(run("big")), "( start end ) ");
    std::remove(name);
}

}  // namespace
}  // namespace velk::testing
