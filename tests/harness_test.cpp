// What the test harness promises the tests: its surroundings cannot change
// what a test asked for, and a fixture that fails to start leaks nothing.
#include <cstdlib>
#include <stdexcept>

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

}  // namespace
