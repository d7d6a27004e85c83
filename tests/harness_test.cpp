// What the test harness promises the tests: its surroundings cannot change
// what a test asked for, and a fixture that fails to start leaks nothing.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/open_descriptors.h"
#include "support/peers.h"
#include "support/ports.h"
#include "support/program.h"

namespace {

TEST(Harness, TheTestsOwnEnvironmentEntriesReplaceInheritedOnes)
{
    ASSERT_EQ(setenv("PLATFORM_FAULTS", "inherited", 1), 0);
    Outcome run = run_program("/usr/bin/printenv", {"PLATFORM_FAULTS"}, {"PLATFORM_FAULTS=the test's"});
    unsetenv("PLATFORM_FAULTS");
    EXPECT_EQ(run.out, "the test's\n");
}

TEST(Harness, FixturesThatCannotStartCloseWhatTheyOpened)
{
    const int before = open_descriptors();
    std::uint16_t nobody = free_port();
    const int with_reservation = open_descriptors();  // free_port keeps a lock on its port
    EXPECT_THROW(Connection{nobody}, std::runtime_error);
    EXPECT_THROW(Program("/nonexistent/program", {}), std::runtime_error);
    EXPECT_EQ(open_descriptors(), with_reservation);
    EXPECT_LE(with_reservation - before, 1);
}

// A port that free_port gave stays this process's: no other taker, in
// this process or any other on the machine, gets its lock.
TEST(Harness, AReservedPortIsTakenByNobodyElse)
{
    std::uint16_t port = free_port();
    EXPECT_FALSE(PortLock::try_take(port).held()) << "port " << port << " was taken again";
}

// A Windows program goes through tests/wine_run.sh, in the tests' prefix:
// a whole run that Wine ended before it ran is made again, and the
// runner's note goes to the test's output, not the program's standard
// error; a live run is the program's own process. sh stands in for Wine.
TEST(Harness, WindowsProgramsRunThroughTheRunner)
{
    char made[] = "harness-wine.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string home = std::filesystem::absolute(made).string();
    struct Removed {
        std::string folder;
        ~Removed()
        {
            unsetenv("GREETING_WINDOWS");
            std::filesystem::remove_all(folder);
        }
    } removed{home};
    std::filesystem::create_directory(home + "/tmp");
    const std::string program = home + "/program.exe";
    std::ofstream(program) << "n=$(( $(cat \"$0.count\" 2>/dev/null || echo 0) + 1 )); echo \"$n\" >\"$0.count\"\n"
                              "[ \"$n\" = 1 ] && [ \"$1\" = whole ] && exit 5\n"
                              "echo \"$1 $WINEPREFIX $$\"\n";
    ASSERT_EQ(setenv("GREETING_WINDOWS", (home + "|/bin/sh|" + home).c_str(), 1), 0);

    testing::internal::CaptureStdout();
    Outcome whole = run_program(program, {"whole"});
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out.substr(0, whole.out.rfind(' ')), "whole " + home + "/prefix");
    EXPECT_EQ(whole.err, "");
    EXPECT_NE(shown.find("note: Wine ended the program before it ran"), std::string::npos) << shown;

    Program live(program, {"live"});
    Outcome ended = live.finish();
    EXPECT_EQ(ended.out, "live " + home + "/prefix " + std::to_string(live.pid()) + "\n");
}

}  // namespace
