// The greeting's one bounded receive, and a peer's text as it is shown.
#include "Common/net_support.h"

#include <cstring>

namespace {

// How long either side waits in its one receive. A test build sets a
// shorter bound, one that a test can wait out.
#ifndef RECEIVE_TIMEOUT_SECONDS
#define RECEIVE_TIMEOUT_SECONDS 30
#endif

}  // namespace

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
