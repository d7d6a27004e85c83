// The programs' messages: each one whole, in one write to standard output.
#include "Common/net_support.h"

#include "Platform/console_output.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The longest message: the complaint with a whole buffer shown escaped.
constexpr int MESSAGE_SIZE = SHOWN_TEXT_SIZE + 128;

}  // namespace

void start_console_output(void)
{
    console_start();
}

// printf-like by design: every message is a format and its values, checked
// by the compiler as printf's are.
void print_message(const char *format, ...)  // NOLINT(cert-dcl50-cpp)
{
    char message[MESSAGE_SIZE];
    std::va_list arguments;
    va_start(arguments, format);
    // The analyser loses track of va_start through std::va_list.
    int length = std::vsnprintf(message, sizeof message, format, arguments);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(arguments);
    // GCOVR_EXCL_START: vsnprintf fails only for a bad format or a result
    // past INT_MAX; the formats are the programs' own, their arguments short.
    // The check stays, so that no failure could read past the room.
    if (length < 0)
        return;
    // GCOVR_EXCL_STOP
    console_write(message, length < MESSAGE_SIZE ? static_cast<std::size_t>(length) : sizeof message - 1);
}

int exit_status(int status)
{
    return console_output_lost() ? 1 : status;
}

void report_error(const char *message)
{
    print_message("Error %d: %s\n", WSAGetLastError(), message);
}
