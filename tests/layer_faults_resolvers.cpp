// Stand-in resolvers for the layer's fault tests, apart from them since
// this file sees POSIX's names and they see the layer's.
#include <cerrno>
#include <cstddef>
#include <new>

#include <netdb.h>
#include <sys/socket.h>

#include "layer_faults_resolvers.h"

namespace {

// A record in ROOM with the loopback address, of FAMILY; ADDRESSES false
// leaves it without an address list at all.
int loopback_record(int family, bool addresses, ::hostent *out, char *room, std::size_t size, ::hostent **found)
{
    struct Layout {
        char name[16];
        char *aliases[1];
        char *list[2];
        unsigned char address[4];
    };
    if (size < sizeof(Layout))
        return ERANGE;
    auto *layout = new (room) Layout{{'l', 'o', 'o', 'p'}, {nullptr}, {nullptr, nullptr}, {127, 0, 0, 1}};
    layout->list[0] = reinterpret_cast<char *>(layout->address);
    out->h_name = layout->name;
    out->h_aliases = layout->aliases;
    out->h_addrtype = family;
    out->h_length = 4;
    out->h_addr_list = addresses ? layout->list : nullptr;
    *found = out;
    return 0;
}

}  // namespace

std::size_t largest_room = 0;

int never_fits(::hostent *, char *, std::size_t size, ::hostent **found, int *)
{
    largest_room = size > largest_room ? size : largest_room;
    *found = nullptr;
    return ERANGE;
}

int fits_in_16_kib(::hostent *out, char *room, std::size_t size, ::hostent **found, int *)
{
    if (size < 16384)
        return ERANGE;
    return loopback_record(AF_INET, true, out, room, size, found);
}

int finds_nothing(::hostent *, char *, std::size_t, ::hostent **found, int *resolver_error)
{
    *found = nullptr;
    *resolver_error = HOST_NOT_FOUND;
    return ENOENT;
}

int of_another_family(::hostent *out, char *room, std::size_t size, ::hostent **found, int *)
{
    return loopback_record(AF_INET6, true, out, room, size, found);
}

int without_address_list(::hostent *out, char *room, std::size_t size, ::hostent **found, int *)
{
    return loopback_record(AF_INET, false, out, room, size, found);
}
