#include "Platform/console_output.h"

#include "Platform/posix/system_calls.h"
#include "Platform/posix/lock.h"

#include <atomic>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> lost{false};
// One message at a time, from its first byte to its last: a write that
// takes only part of it is continued before any other message starts.
pthread_mutex_t writing = PTHREAD_MUTEX_INITIALIZER;

// Waits until standard output can take more, when it is a non-blocking
// descriptor shared with our parent, whose mode is not ours to change.
bool wait_writable()
{
    pollfd wait_for = {STDOUT_FILENO, POLLOUT, 0};
    for (;;) {
        // With no time limit, poll gives 1 or a failure.
        if (winsock_layer::posix::poll(&wait_for, 1, -1) > 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

void console_start(void) {}

bool console_write(const char *text, std::size_t length)
{
    Lock lock(writing);
    while (length > 0) {
        ssize_t n = winsock_layer::posix::write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable())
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
