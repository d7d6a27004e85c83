#include "Common/net_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

void unbuffer_output(void)
{
    // Unbuffered, each printf reaches the output in one piece, and the
    // stream's lock keeps messages of different threads apart.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

int net_startup(void)
{
    WSADATA details;
    int code = WSAStartup(MAKEWORD(1, 1), &details);
    if (code == 0)
        return 0;
    std::printf("Error %d: Winsock not available\n", code);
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

void report_error(const char *message)
{
    std::printf("Error %d: %s\n", WSAGetLastError(), message);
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
