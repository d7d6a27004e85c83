/*
 * Builds a host record from fuzz input and lays it out in a caller's buffer as one block: pointer
 * lists first, then the texts and addresses they point to. wanted carries the record from one step
 * to the other, so it must be set before a lookup and stay unchanged if the caller tries again
 * with more room.
 */
#include "fuzz/host_records.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>

Record wanted;

Record record_from(const std::uint8_t *data, std::size_t size)
{
    Record record;
    std::size_t at = 0;
    // Past the end of the input this gives zeros, so an empty input makes a record with an empty
    // name and no aliases or addresses.
    auto next = [&] { return at < size ? data[at++] : std::uint8_t(0); };
    auto text = [&](std::size_t length) {
        std::string made;
        for (std::size_t i = 0; i < length; i++)
            made += static_cast<char>('a' + (next() % 26));
        return made;
    };
    record.name = text(next() % 64);
    // A first byte divisible by 4 makes the next one count fourfold: 4 then 255 asks for 1020
    // aliases. Otherwise the next byte gives 0 to 7.
    std::size_t aliases = next() % 4 == 0 ? static_cast<std::size_t>(next()) * 4 : next() % 8;
    for (std::size_t i = 0; i < aliases; i++)
        record.aliases.push_back(text(1 + next() % 40));
    std::size_t addresses = next() % 4 == 0 ? static_cast<std::size_t>(next()) * 16 : next() % 8;
    for (std::size_t i = 0; i < addresses; i++) {
        std::string address(4, '\0');
        for (char &byte : address)
            byte = static_cast<char>(next());
        record.addresses.push_back(address);
    }
    return record;
}

namespace {

// Copies TEXT into ROOM at *USED; nullptr when it does not fit.
char *place(const std::string &text, char *room, std::size_t size, std::size_t *used)
{
    // *used never exceeds size, so the subtraction cannot wrap.
    if (size - *used < text.size() + 1)
        return nullptr;
    char *at = room + *used;
    std::memcpy(at, text.c_str(), text.size() + 1);
    *used += text.size() + 1;
    return at;
}

}  // namespace

int resolve_wanted(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error)
{
    *found = nullptr;
    // Each list has one more pointer for its null end: 2 aliases and 1 address need 3 + 2 = 5.
    std::size_t pointers = (wanted.aliases.size() + 1 + wanted.addresses.size() + 1) * sizeof(char *);
    if (size < pointers)
        return ERANGE;
    char **aliases = reinterpret_cast<char **>(room);
    char **addresses = aliases + wanted.aliases.size() + 1;
    std::size_t used = pointers;
    for (std::size_t i = 0; i < wanted.aliases.size(); i++) {
        if ((aliases[i] = place(wanted.aliases[i], room, size, &used)) == nullptr)
            return ERANGE;
    }
    aliases[wanted.aliases.size()] = nullptr;
    for (std::size_t i = 0; i < wanted.addresses.size(); i++) {
        // Placed as a four-character text to reserve the room, then overwritten with the raw
        // bytes; each address takes 5 bytes with the closing zero.
        if ((addresses[i] = place(wanted.addresses[i].substr(0, 3) + "x", room, size, &used)) == nullptr)
            return ERANGE;
        std::memcpy(addresses[i], wanted.addresses[i].data(), 4);
    }
    addresses[wanted.addresses.size()] = nullptr;
    if ((out->h_name = place(wanted.name, room, size, &used)) == nullptr)
        return ERANGE;
    out->h_aliases = aliases;
    out->h_addrtype = AF_INET;
    out->h_length = 4;
    out->h_addr_list = addresses;
    *found = out;
    *resolver_error = 0;
    return 0;
}
