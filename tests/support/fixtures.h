// A test that needs a fixture the host may lack skips itself when it is
// absent, saying why, the same on every platform: no registration has to
// remember to leave it out.
#pragma once


#include <gtest/gtest.h>

#include "support/environment.h"

// The private /etc/hosts of tests/private_hosts.sh, which names its file in
// GREETING_PRIVATE_HOSTS inside its mount namespace.
#define SKIP_WITHOUT_PRIVATE_HOSTS()                  \
    if (environment("GREETING_PRIVATE_HOSTS").empty()) \
    GTEST_SKIP() << "needs the private /etc/hosts of tests/private_hosts.sh"
