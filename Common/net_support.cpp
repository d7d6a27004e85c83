#include "Common/net_support.h"

#include "Platform/console_output.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// How long either side waits in its one receive. A test build sets a
// shorter bound, one that a test can wait out.
#ifndef RECEIVE_TIMEOUT_SECONDS
#define RECEIVE_TIMEOUT_SECONDS 30
#endif

// The longest message: the complaint with a whole buffer shown escaped.
constexpr int MESSAGE_SIZE = SHOWN_TEXT_SIZE + 128;

}  // namespace

void unbuffer_output(void)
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

int net_startup(void)
{
    WSADATA details;
    int code = WSAStartup(MAKEWORD(1, 1), &details);
    if (code == 0)
        return 0;
    print_message("Error %d: Winsock not available\n", code);
    return 1;
}

struct hostent *resolve_host(const char *host)
{
    if (read_decimal(host) != 0) {
        u_long address = inet_addr(host);
        // A text that starts with a digit may still be a host name
        // ("3com.example"); only the broadcast address shares the value
        // with which inet_addr refuses a text.
        if (address != INADDR_NONE || std::strcmp(host, "255.255.255.255") == 0)
            return gethostbyaddr(reinterpret_cast<const char *>(&address), 4, AF_INET);
    }
    return gethostbyname(host);
}

bool port_given(const struct sockaddr_in *address)
{
    if (address->sin_port != 0)
        return true;
    WSASetLastError(WSAEADDRNOTAVAIL);
    return false;
}

void report_error(const char *message)
{
    print_message("Error %d: %s\n", WSAGetLastError(), message);
}

int read_decimal(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

void receive_greeting(SOCKET s, char *buffer)
{
    std::memset(buffer, 0, GREETING_BUFFER_SIZE);
    DWORD bound = RECEIVE_TIMEOUT_SECONDS * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound);
    recv(s, buffer, GREETING_BUFFER_SIZE, 0);
}

void show_peer_text(const char *received, char *shown)
{
    static const char digits[] = "0123456789abcdef";
    char *out = shown;
    for (int i = 0; i < GREETING_BUFFER_SIZE && received[i] != '\0'; i++) {
        auto code = static_cast<unsigned char>(received[i]);
        if (code >= 0x20 && code <= 0x7e && code != '\\') {
            *out++ = static_cast<char>(code);
        } else {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = digits[code >> 4];
            *out++ = digits[code & 0xf];
        }
    }
    *out = '\0';
}
