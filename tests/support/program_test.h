// The base of every test that runs the programs: what each such test checks
// besides its own expectations.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program.h"
#include "support/wine.h"

// Skips the test, saying WHY, when PATH is a Windows program run under Wine.
#define SKIP_UNDER_WINE(path, why) \
    if (runs_under_wine(path))     \
    GTEST_SKIP() << (why)

// Why the fault-point tests skip the Windows builds.
constexpr char NO_FAULT_POINTS[] = "fault points are built into the POSIX layer's test build only";

class ProgramTest : public testing::Test {
protected:
    void SetUp() override { killed_before_ = Program::killed_at_end(); }
    // No program the test started was still running at its end, left for
    // the harness to kill.
    void TearDown() override
    {
        EXPECT_EQ(Program::killed_at_end(), killed_before_) << "a program was still running at the end of the test";
    }

    // A whole run of PATH with ARGS; nothing may reach its standard error.
    static Outcome run_program(const std::string &path, const std::vector<std::string> &args,
                               const std::vector<std::string> &env = {})
    {
        Outcome run = ::run_program(path, args, env);
        EXPECT_EQ(run.err, "") << path;
        return run;
    }
    // The end of PROGRAM; likewise.
    static Outcome finish(Program &program, int timeout_ms = 60000)
    {
        Outcome run = program.finish(timeout_ms);
        EXPECT_EQ(run.err, "");
        return run;
    }

private:
    int killed_before_ = 0;
};
