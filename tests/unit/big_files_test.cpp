// A file beyond 2 GiB, which a build with 32-bit file offsets could neither
// stat nor open: dir lists it and openr opens it like any other.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixture.h"

namespace velk::testing {
namespace {

class BigFiles : public Interpreter {
protected:
    void SetUp() override {
        Interpreter::SetUp();
        ASSERT_TRUE(getcwd(home_, sizeof home_));
        ASSERT_TRUE(mkdtemp(dir_));
        ASSERT_EQ(chdir(dir_), 0);
        std::FILE* small = std::fopen("small.vk", "w");
        ASSERT_TRUE(small);
        std::fclose(small);
        // Sparse, so it takes no disk space; made with 64-bit offsets
        // whatever the build's own are.
        int fd = open64("big.vk", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        bool sized = ftruncate64(fd, off64_t{3} << 30) == 0;
        close(fd);
        if (!sized) GTEST_SKIP() << "no sparse file of 3 GiB can be made here";
    }
    void TearDown() override {
        std::remove("big.vk");
        std::remove("small.vk");
        ASSERT_EQ(chdir(home_), 0);
        rmdir(dir_);
        Interpreter::TearDown();
    }
    char home_[4096];
    char dir_[32] = "/tmp/velk-big-files-XXXXXX";
};

TEST_F(BigFiles, AreListedAndOpened) {
    EXPECT_EQ(output_of("(dir \"*.vk\")"), "( big.vk small.vk ) \n");
    EXPECT_EQ(output_of("(setq i (openr \"big.vk\"))"), "i\n");
    EXPECT_EQ(output_of("(close i)"), "t\n");
}

}  // namespace
}  // namespace velk::testing
