/*
 * Stretches the tests' time limits by a factor taken from the environment, and polls a condition
 * until it holds or such a limit has passed.
 */
#include "support/backstops.h"

#include "support/environment.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

int scale()
{
    // Parsed on the first call only; if that throws, the next call parses again.
    static const int read = [] {
        const std::string text = environment("GREETING_TEST_TIME_SCALE");
        if (text.empty())
            return 1;
        int value = 0;
        const char *end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, value);
        // "2x" parses as 2 but leaves stop before end, so it is refused too.
        if (error != std::errc() || stop != end || value < 1 || value > 100)
            throw std::runtime_error(std::string("GREETING_TEST_TIME_SCALE=") + text +
                                     " is not a whole number from 1 to 100");
        return value;
    }();
    return read;
}

}  // namespace

int backstop_ms(int ms) { return ms * scale(); }

bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
    // Pass the unscaled limit: scaling it beforehand would stretch it twice.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(backstop_ms(timeout_ms));
    while (!done()) {
        // Checked only after done() failed, so even a zero limit gets one look.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(1000);
    }
    return true;
}
