// Host records of any size through the layer's lookup: a resolver of the
// test build's stands in for the system's and answers with a record made
// from the input. The record handed back equals the one found, however
// large; one without addresses is none (11004).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <winsock.h>

#include "Platform/posix/fault_points.h"
#include "fuzz/host_records.h"
#include "fuzz/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool started = [] {
        WSADATA details;
        winsock_layer::set_resolver(resolve_wanted);
        return WSAStartup(MAKEWORD(1, 1), &details) == 0;
    }();
    PROPERTY(started, "the layer starts");
    wanted = record_from(data, size);

    winsock_layer::hostent *record = gethostbyname("fuzz.test");
    if (wanted.addresses.empty()) {
        PROPERTY(record == nullptr && WSAGetLastError() == WSANO_DATA, "a record without addresses is none");
        return 0;
    }
    PROPERTY(record != nullptr, "a record of any size is handed back");
    PROPERTY(record->h_name == wanted.name, "its name");
    std::size_t i = 0;
    for (; record->h_aliases[i] != nullptr; i++)
        PROPERTY(i < wanted.aliases.size() && record->h_aliases[i] == wanted.aliases[i], "its aliases");
    PROPERTY(i == wanted.aliases.size(), "all its aliases");
    PROPERTY(record->h_addrtype == AF_INET && record->h_length == 4, "an IPv4 record");
    for (i = 0; record->h_addr_list[i] != nullptr; i++)
        PROPERTY(i < wanted.addresses.size() && std::memcmp(record->h_addr_list[i], wanted.addresses[i].data(), 4) == 0,
                 "its addresses");
    PROPERTY(i == wanted.addresses.size(), "all its addresses");
    return 0;
}
