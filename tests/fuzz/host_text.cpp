// The host text: looked up by address or by name, never both, through a
// fake of the layer that records each lookup and resolves nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/net_support.h"
#include "fake_layer.h"
#include "fuzz/model.h"

namespace {

// A dotted address in its plain form: four decimal parts of 0 to 255, the
// first not 0, no leading zeros; its value in network byte order as text.
bool plain_dotted(const std::string &text, std::string *address)
{
    unsigned parts[4];
    std::size_t at = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0 && (at >= text.size() || text[at++] != '.'))
            return false;
        std::size_t start = at;
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        if (at == start || value > 255 || (text[start] == '0' && at - start > 1))
            return false;
        parts[part] = value;
    }
    if (at != text.size() || parts[0] == 0)
        return false;
    *address = "address " + std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
               std::to_string(parts[2]) + "." + std::to_string(parts[3]);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string host(reinterpret_cast<const char *>(data), size);
    host = host.substr(0, host.find('\0'));
    fake_layer::reset();
    fake_layer::lookup_error = WSAHOST_NOT_FOUND;

    struct hostent *record = resolve_host(host.c_str());
    PROPERTY(record == nullptr, "a failed lookup gives no record");
    PROPERTY(WSAGetLastError() == WSAHOST_NOT_FOUND, "a failed lookup leaves its code");
    PROPERTY(fake_layer::lookups.size() == 1, "exactly one lookup");
    const std::string &lookup = fake_layer::lookups[0];
    std::string address;
    if (plain_dotted(host, &address)) {
        PROPERTY(lookup == address, "a dotted address is looked up by address");
    } else if (lookup.rfind("name ", 0) == 0) {
        PROPERTY(lookup == "name " + host, "a name is looked up as it was given");
    } else {
        // Other numeric forms (a.b, hex, octal) go by address too, but only
        // for a text that starts with a digit and whose value is not 0.
        PROPERTY(!host.empty() && read_decimal(host.c_str()) != 0, "an address lookup for a text that starts with a number");
        PROPERTY(lookup != "address 255.255.255.255" || host == "255.255.255.255" || inet_addr(host.c_str()) != INADDR_NONE,
                 "a text inet_addr refuses is no broadcast address");
    }
    return 0;
}
