/*
 * Looks up IPv4 host records by name or by address through the system's reentrant resolver calls,
 * and hands them back in the layer's own hostent. Both entry points check their preconditions,
 * then pass look_up a lambda that it runs on the calling thread's storage. Each refusal goes
 * through no_record, so a null result comes with a last error code.
 */
#include "Platform/internal.h"

namespace {
// Taken before sys/socket.h defines AF_INET as a macro; below that include, the qualified name
// would no longer compile.
constexpr int LAYER_AF_INET = winsock_layer::AF_INET;
}

#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

namespace winsock_layer {

namespace {

// One host record per thread, valid until that thread's next lookup. The
// room is fixed: a record that does not fit is a failed lookup, never an
// allocation that could throw.
struct HostStorage {
    ::hostent posix;
    hostent record;
    char buffer[8192];
};
thread_local HostStorage storage;

// NULL with the last error set to CODE.
struct hostent *no_record(int code)
{
    WSASetLastError(code);
    return nullptr;
}

template <typename Lookup> struct hostent *look_up(Lookup lookup)
{
    ::hostent *found = nullptr;
    int resolver_error = 0;
    int result = lookup(&storage.posix, storage.buffer, sizeof storage.buffer, &found, &resolver_error);
    if (result == ERANGE)
        return no_record(WSAENOBUFS);
    // A resolver call can return 0 and still find nothing, so the pointer decides; result goes
    // along as the errno value that NETDB_INTERNAL refers to.
    if (found == nullptr)
        return no_record(error_from_resolver(resolver_error, result));
    if (found->h_addrtype != AF_INET)
        return no_record(WSANO_DATA);
    // Only pointers are copied: the texts and lists stay in storage.buffer, which this thread's
    // next lookup overwrites.
    storage.record.h_name = found->h_name;
    storage.record.h_aliases = found->h_aliases;
    storage.record.h_addrtype = static_cast<short>(LAYER_AF_INET);
    storage.record.h_length = static_cast<short>(found->h_length);
    storage.record.h_addr_list = found->h_addr_list;
    return &storage.record;
}

}  // namespace

struct hostent *gethostbyname(const char *name)
{
    if (!layer_started())
        return no_record(WSANOTINITIALISED);
    if (name == nullptr)
        return no_record(WSAEFAULT);
    if (int code = fault_point("gethostbyname", WSAHOST_NOT_FOUND))
        return no_record(code);
    return look_up([name](::hostent *out, char *buffer, std::size_t size, ::hostent **found, int *error) {
        return ::gethostbyname_r(name, out, buffer, size, found, error);
    });
}

struct hostent *gethostbyaddr(const char *addr, int len, int type)
{
    if (!layer_started())
        return no_record(WSANOTINITIALISED);
    if (type != LAYER_AF_INET)
        return no_record(WSAEAFNOSUPPORT);
    if (addr == nullptr || len != 4)
        return no_record(WSAEFAULT);
    if (int code = fault_point("gethostbyaddr", WSANO_DATA))
        return no_record(code);
    return look_up([addr](::hostent *out, char *buffer, std::size_t size, ::hostent **found, int *error) {
        return ::gethostbyaddr_r(addr, 4, AF_INET, out, buffer, size, found, error);
    });
}

}  // namespace winsock_layer
