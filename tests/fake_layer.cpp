#include "fake_layer.h"

#include <winsock.h>

#include <cstdio>
#include <cstring>

namespace fake_layer {

int startup_result = 0;
int lookup_error = 0;
std::vector<std::string> lookups;

void reset()
{
    startup_result = 0;
    lookup_error = 0;
    lookups.clear();
}

namespace {

char address_bytes[4] = {127, 0, 0, 1};
char *address_list[] = {address_bytes, nullptr};
char host_name[] = "fake";
char *no_aliases[] = {nullptr};
hostent record = {host_name, no_aliases, AF_INET, 4, address_list};

hostent *answer()
{
    if (lookup_error != 0) {
        WSASetLastError(lookup_error);
        return nullptr;
    }
    return &record;
}

}  // namespace
}  // namespace fake_layer

namespace winsock_layer {

int WSAStartup(WORD, LPWSADATA) { return fake_layer::startup_result; }

hostent *gethostbyaddr(const char *addr, int len, int type)
{
    unsigned char octets[4] = {};
    if (len == 4 && type == AF_INET)
        std::memcpy(octets, addr, 4);
    char text[32];
    std::snprintf(text, sizeof text, "address %u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    fake_layer::lookups.push_back(text);
    return fake_layer::answer();
}

hostent *gethostbyname(const char *name)
{
    fake_layer::lookups.push_back(std::string("name ") + name);
    return fake_layer::answer();
}

int setsockopt(SOCKET, int, int, const char *, int) { return 0; }
int recv(SOCKET, char *, int, int) { return 0; }

}  // namespace winsock_layer
