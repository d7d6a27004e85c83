/*
 * Sends message text straight to standard output's descriptor, repeating the write until every
 * byte is taken; a failure sets a flag that stays set, for a later check.
 */
#include "Platform/console_output.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace {
std::atomic<bool> lost{false};
}

void console_start(void) {}

bool console_write(const char *text, std::size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            lost = true;
            return false;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool console_output_lost(void) { return lost; }
