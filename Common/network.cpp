// Network start-up, host resolution and the port check.
#include "Common/net_support.h"

#include <cstring>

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
