#include "Platform/posix/internal.h"
#include "Platform/posix/system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace winsock_layer {

namespace {

// One host record per thread, valid until that thread's next lookup. The
// usual record fits the fixed room; a larger one gets room that grows until
// it fits, however many names and addresses it holds, and is freed when its
// thread ends. Only memory that cannot be had fails a lookup, never an abort.
struct HostStorage {
    ::hostent posix;
    hostent record;
    char room[8192];
    char *larger = nullptr;
    std::size_t larger_size = 0;
};
thread_local HostStorage storage;

pthread_key_t larger_rooms;  // frees a thread's larger room when it ends
pthread_once_t larger_rooms_made = PTHREAD_ONCE_INIT;

void make_larger_rooms() { pthread_key_create(&larger_rooms, std::free); }

// NULL with the last error set to CODE.
struct hostent *no_record(int code)
{
    WSASetLastError(code);
    return nullptr;
}

// A larger room, twice the last; false when memory runs out.
bool grow_room()
{
    std::size_t size = storage.larger_size == 0 ? 2 * sizeof storage.room : 2 * storage.larger_size;
    if (size > (std::size_t(1) << 30))
        return false;
    void *larger = posix::realloc(storage.larger, size);
    if (larger == nullptr)
        return false;
    storage.larger = static_cast<char *>(larger);
    storage.larger_size = size;
    pthread_once(&larger_rooms_made, make_larger_rooms);
    pthread_setspecific(larger_rooms, larger);
    return true;
}

// Where a null-terminated list ends: the same list, emptied.
char **end_of(char **list)
{
    while (*list != nullptr)
        list++;
    return list;
}

// The system's lookup, or in a test build the resolver standing in for it.
template <typename Lookup>
int resolve(Lookup lookup, ::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error)
{
    if (Resolver stand_in = resolver())
        return stand_in(out, room, size, found, resolver_error);
    return lookup(out, room, size, found, resolver_error);
}

template <typename Lookup> struct hostent *look_up(Lookup lookup)
{
    ::hostent *found = nullptr;
    int resolver_error = 0;
    char *room = storage.room;
    int result = resolve(lookup, &storage.posix, room, sizeof storage.room, &found, &resolver_error);
    while (result == ERANGE) {
        // The larger room this thread already has first, then one larger still.
        if ((storage.larger == nullptr || room == storage.larger) && !grow_room())
            return no_record(WSAENOBUFS);
        room = storage.larger;
        result = resolve(lookup, &storage.posix, room, storage.larger_size, &found, &resolver_error);
    }
    if (found == nullptr)
        return no_record(error_from_resolver(resolver_error, result));
    if (found->h_addrtype != AF_INET)
        return no_record(WSANO_DATA);
    if (lookups_without_addresses() && found->h_addr_list != nullptr)
        found->h_addr_list = end_of(found->h_addr_list);
    // Windows never hands over a record without an address; a resolver
    // other than glibc's may, and the first address is what callers use.
    if (found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr)
        return no_record(WSANO_DATA);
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
    if (int code = fault_point(NAME_LOOKUP_FAULT))
        return no_record(code);
    // As on Windows, no name and the empty name are the local host's own.
    char own_name[256];
    if (name == nullptr || *name == '\0') {
        if (posix::gethostname(own_name, sizeof own_name) != 0)
            return no_record(WSANO_RECOVERY);
        name = own_name;
    }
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
    if (int code = fault_point(ADDRESS_LOOKUP_FAULT))
        return no_record(code);
    return look_up([addr](::hostent *out, char *buffer, std::size_t size, ::hostent **found, int *error) {
        return ::gethostbyaddr_r(addr, 4, AF_INET, out, buffer, size, found, error);
    });
}

int gethostname(char *name, int namelen)
{
    if (!layer_started()) {
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    char own[256] = {};
    if (name == nullptr || namelen <= 0 ||
        posix::gethostname(own, sizeof own - 1) != 0 ||
        std::strlen(own) >= static_cast<std::size_t>(namelen)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, own, std::strlen(own) + 1);
    return 0;
}

}  // namespace winsock_layer
