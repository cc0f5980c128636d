// The hook that keeps the file built-ins inside one folder (the fuzz
// targets set it): a refused name fails exactly as a missing one does.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/files.h"
#include "fixture.h"

namespace velk::testing {
namespace {

class PathFilter : public Interpreter {
protected:
    void SetUp() override {
        Interpreter::SetUp();
        ASSERT_TRUE(getcwd(home_, sizeof home_));
        name_ = "/tmp/velk-path-filter-" + std::to_string(getpid()) + ".txt";
        std::FILE* f = std::fopen(name_.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("(plus 1 2)\n", f);
        std::fclose(f);
        path_filter = [](const char* name) { return std::strstr(name, "tmp") == nullptr; };
    }
    void TearDown() override {
        path_filter = nullptr;
        ASSERT_EQ(chdir(home_), 0);
        std::remove(name_.c_str());
        Interpreter::TearDown();
    }
    // A form naming the file: %s in `pattern` stands for its path.
    std::string with_name(const char* pattern) {
        char form[4200];
        std::snprintf(form, sizeof form, pattern, name_.c_str());
        return form;
    }
    char home_[4096];
    std::string name_;
};

TEST_F(PathFilter, RefusedNamesFailAsMissingOnes) {
    const char* cannot_open = "Error! Cannot open file !\n";
    for (const char* pattern : {"(openr \"%s\")", "(openw \"%s\")", "(load \"%s\")"}) {
        std::string form = with_name(pattern);
        SCOPED_TRACE(form);
        std::string out = output_of(form.c_str());
        EXPECT_NE(out.find(cannot_open), std::string::npos) << out;
    }
    for (const FileSlot& s : file_table) EXPECT_EQ(s.status, SLOT_FREE);
    std::string dir = with_name("(dir \"%s\")");
    EXPECT_EQ(output_of(dir.c_str()), "nil\n");
    EXPECT_EQ(output_of("(cd \"/tmp\")"), "nil\n");
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    EXPECT_STREQ(here, home_);

    path_filter = nullptr;
    EXPECT_EQ(output_of(with_name("(load \"%s\")").c_str()), "3\nt\n");
    EXPECT_EQ(output_of(dir.c_str()), "( " + name_.substr(5) + " ) \n");
}

// A name written the Windows way is judged by the file it would open too.
TEST_F(PathFilter, WindowsNamesAreJudgedByWhatTheyName) {
    std::string windows = "C:\\TMP\\" + name_.substr(5);
    for (const char* call : {"openr", "openw", "load"}) {
        std::string form = std::string("(") + call + " \"" + windows + "\")";
        SCOPED_TRACE(form);
        EXPECT_NE(output_of(form.c_str()).find("Error! Cannot open file !\n"), std::string::npos);
    }
    EXPECT_EQ(output_of("(dir \"C:\\TMP\\*.txt\")"), "nil\n");
    EXPECT_EQ(output_of("(cd \"C:\\TMP\")"), "nil\n");

    path_filter = nullptr;
    EXPECT_EQ(output_of(("(load \"" + windows + "\")").c_str()), "3\nt\n");
}

}  // namespace
}  // namespace velk::testing
