// The programs under test in a test program, whose target compiles in the
// build's own paths (the built-programs target).
#pragma once

#include "support/program.h"

inline const ProgramsUnderTest &programs()
{
    static const ProgramsUnderTest chosen =
        programs_under_test({BUILT_CLIENT_PATH, BUILT_SERVER_PATH, BUILT_TEST_CLIENT_PATH, BUILT_TEST_SERVER_PATH});
    return chosen;
}
#define CLIENT_PATH (programs().client)
#define SERVER_PATH (programs().server)
#define TEST_CLIENT_PATH (programs().test_client)
#define TEST_SERVER_PATH (programs().test_server)
