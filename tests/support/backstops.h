// Time limits in the tests are backstops against a hang, never what decides
// a verdict. GREETING_TEST_TIME_SCALE, a whole number from 1 (when unset)
// to 100, stretches every one of them for a slow or busy machine.
#pragma once

#include <functional>

// MS milliseconds, stretched by the scale.
int backstop_ms(int ms);

// Looks at DONE every millisecond until it holds; false when it still does
// not after TIMEOUT_MS, stretched by the scale.
bool wait_until(const std::function<bool()> &done, int timeout_ms);
