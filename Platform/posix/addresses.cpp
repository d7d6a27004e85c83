#include "Platform/posix/internal.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace winsock_layer {

u_long inet_addr(const char *cp)
{
    if (cp == nullptr)
        return 0xffffffff;
    return ::inet_addr(cp);
}

char *inet_ntoa(struct in_addr in)
{
    thread_local char text[sizeof "255.255.255.255"];
    unsigned char octets[4];
    std::memcpy(octets, &in.s_addr, sizeof octets);
    // Always fits: four octets of at most three digits.
    (void)std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    return text;
}

}  // namespace winsock_layer
