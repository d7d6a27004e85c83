// The console on Windows. The C runtime's text mode would put in the CR of
// each line end, but in pieces of about a kilobyte, each its own write; the
// line ends are made here instead, so that a message is one write.
#include "Platform/console_output.h"

#include <atomic>
#include <fcntl.h>
#include <io.h>

namespace {
std::atomic<bool> lost{false};
constexpr std::size_t MOST_IN_ONE_WRITE = 1 << 16;
}

void console_start(void) { _setmode(1, _O_BINARY); }

bool console_write(const char *text, std::size_t length)
{
    char line[MOST_IN_ONE_WRITE];
    while (length > 0) {
        std::size_t used = 0;
        // A line end takes two bytes of the room, any other byte one.
        for (; length > 0 && used + (*text == '\n' ? 2 : 1) <= sizeof line; text++, length--) {
            if (*text == '\n')
                line[used++] = '\r';
            line[used++] = *text;
        }
        if (_write(1, line, static_cast<unsigned>(used)) != static_cast<int>(used)) {
            lost = true;
            return false;
        }
    }
    return true;
}

bool console_output_lost(void) { return lost; }
