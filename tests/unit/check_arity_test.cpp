// The checker's argument counts against the built-ins themselves: every
// count it calls wrong must be one the built-in rejects, so that a change
// to a built-in cannot leave the checker warning about calls that work.
#include <string>

#include "fixture.h"
#include "session/check.h"

namespace velk::testing {
namespace {

class CheckArity : public Interpreter {};

TEST_F(CheckArity, CountsOutsideTheRangeAreRejected) {
    for (const BuiltinArity& a : builtin_arities()) {
        // Graphics need the windows' module, which a unit test does without.
        if (std::string(a.name).rfind("gr_", 0) == 0) continue;
        for (int n : {a.least - 1, a.most + 1}) {
            if (n < 0 || (n == a.most + 1 && a.most < 0)) continue;
            std::string form = std::string("(") + a.name;
            for (int i = 0; i < n; i++) form += " 1";
            form += ")";
            SCOPED_TRACE(form);
            EXPECT_NE(output_of(form.c_str()).find("Argment number is wrong !"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace velk::testing
