// The history file shared by sessions: a line appended while another
// session trims the file is kept.
#include "ui/history_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace velk {
namespace {

TEST(HistoryFile, ALineAppendedDuringATrimIsKept) {
    char folder[] = "/tmp/velk-history-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string path = std::string(folder) + "/history";
    {
        std::ofstream out(path);
        for (int i = 0; i < HISTORY_LINES + 500; i++) out << "(old " << i << ")\n";
    }
    // A session appends under the lock; the trim, started meanwhile, waits
    // for it, and then reads what was appended.
    int held = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::thread trim([&] { trim_history_file(path); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const char appended[] = "(appended meanwhile)\n";
    ASSERT_EQ(write(held, appended, sizeof appended - 1), static_cast<ssize_t>(sizeof appended - 1));
    close(held);
    trim.join();

    std::vector<std::string> lines = read_history_lines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(HISTORY_LINES));
    EXPECT_EQ(lines.back(), "(appended meanwhile)");
    EXPECT_EQ(lines.front(), "(old 501)");
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace velk
