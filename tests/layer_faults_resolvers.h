// Stand-in resolvers in the shape of winsock_layer::Resolver.
#pragma once

#include <cstddef>

struct hostent;  // POSIX's

// Never has room enough: gives ERANGE for every size, and keeps the
// largest it was offered in LARGEST_ROOM.
int never_fits(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
extern std::size_t largest_room;
// The loopback record, in a room of 16 KiB or more.
int fits_in_16_kib(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
// No record, as for a name nobody knows.
int finds_nothing(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
// The loopback record as an IPv6 one.
int of_another_family(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
// The loopback record with no address list at all.
int without_address_list(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
