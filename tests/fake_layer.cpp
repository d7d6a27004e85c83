/*
 * Answers socket-layer calls from globals that a test sets first, and notes each lookup, option
 * and receive as text for the test to compare. Both lookups note themselves before they answer, so
 * a failed one is recorded too. The globals keep their values from call to call until reset.
 */
#include "fake_layer.h"

#include "fake_console.h"
#include <winsock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fake_layer {

int startup_result = 0;
int lookup_error = 0;
std::vector<std::string> lookups;
std::vector<std::string> socket_calls;
std::string incoming;
int receive_result = 0;
char receive_seen_first = 0;

void reset()
{
    startup_result = 0;
    lookup_error = 0;
    lookups.clear();
    socket_calls.clear();
    incoming.clear();
    receive_result = 0;
    receive_seen_first = 0;
    fake_console::reset();
}

namespace {

char address_bytes[4] = {127, 0, 0, 1};
char *address_list[] = {address_bytes, nullptr};
char host_name[] = "fake";
char *no_aliases[] = {nullptr};
// The same static record answers a lookup of whatever host; both lists end with a null pointer.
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

int setsockopt(SOCKET, int level, int optname, const char *optval, int optlen)
{
    // An absent or too short option is noted as 0.
    DWORD value = 0;
    if (optval != nullptr && optlen >= static_cast<int>(sizeof value))
        std::memcpy(&value, optval, sizeof value);
    fake_layer::socket_calls.push_back("setsockopt " + std::to_string(level) + " " + std::to_string(optname) + " " +
                                       std::to_string(value) + " " + std::to_string(optlen));
    return 0;
}

int recv(SOCKET, char *buf, int len, int flags)
{
    fake_layer::socket_calls.push_back("recv " + std::to_string(len) + " " + std::to_string(flags));
    // Read before the failure check and the copy, so it is noted for a failing receive too.
    fake_layer::receive_seen_first = buf[0];
    if (fake_layer::receive_result != 0) {
        WSASetLastError(fake_layer::receive_result);
        return SOCKET_ERROR;
    }
    // incoming is not used up: a second recv delivers the same bytes again. When empty it gives 0,
    // as a closed connection does.
    int delivered = std::min(len, static_cast<int>(fake_layer::incoming.size()));
    std::memcpy(buf, fake_layer::incoming.data(), static_cast<std::size_t>(delivered));
    return delivered;
}

}  // namespace winsock_layer
