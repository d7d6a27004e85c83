// Stand-in resolvers in the shape of winsock_layer::Resolver.
#pragma once

#include <cstddef>

struct hostent;  // POSIX's

// Never has room enough: gives ERANGE for every size.
int never_fits(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
// The loopback record as an IPv6 one.
int of_another_family(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
// The loopback record with no address list at all.
int without_address_list(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
