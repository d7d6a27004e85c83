// The record that the host-records target wants found, and the resolver
// that lays it out as the system's would; apart from the target, which sees
// the layer's names, since this one sees POSIX's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct hostent;  // POSIX's

struct Record {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::string> addresses;  // 4 bytes each
};
extern Record wanted;

// The input as a record: a name, then aliases and addresses, as many as
// its bytes ask for, so that a short input can make a large record.
Record record_from(const std::uint8_t *data, std::size_t size);

// Lays out WANTED in ROOM as gethostbyname_r does, or gives ERANGE.
int resolve_wanted(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);
