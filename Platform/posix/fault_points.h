// Fault points let a test build make one chosen call of an operation fail,
// with the operation's usual code or with one given: PLATFORM_FAULTS=
// "accept:2 CreateThread:1 accept:3:10054" fails the second accept with its
// usual code, the first thread start, and the third accept with 10054.
// The system's own calls under the layer have points too, named "posix."
// and the call, whose code is an errno name (or its number): "posix.poll:1:EINTR"
// makes the first poll give EINTR. Shipped builds compile them away and have no such
// switch.
//
// Lookups, too, can be changed in a test build: PLATFORM_LOOKUPS=
// "no-addresses" hands back every record found with an empty address list,
// as a resolver other than glibc's may; and a test in the same process can
// stand a resolver of its own in for the system's (set_resolver).
#pragma once

#include <cerrno>
#include <cstddef>

#include <windows.h>

struct hostent;  // POSIX's, in the global namespace

namespace winsock_layer {

struct FaultPoint {
    const char *operation;  // its name in PLATFORM_FAULTS
    int usual_code;
};

// Every call that a test build can fail, with its usual code.
constexpr FaultPoint STARTUP_FAULT = {"WSAStartup", WSASYSNOTREADY};
constexpr FaultPoint SOCKET_FAULT = {"socket", WSAEMFILE};
constexpr FaultPoint LISTEN_FAULT = {"listen", WSAENOBUFS};
constexpr FaultPoint ACCEPT_FAULT = {"accept", WSAEMFILE};
constexpr FaultPoint NAME_LOOKUP_FAULT = {"gethostbyname", WSAHOST_NOT_FOUND};
constexpr FaultPoint ADDRESS_LOOKUP_FAULT = {"gethostbyaddr", WSANO_DATA};
constexpr FaultPoint THREAD_START_FAULT = {"CreateThread", ERROR_NOT_ENOUGH_MEMORY};
constexpr FaultPoint EXIT_CODE_FAULT = {"GetExitCodeThread", ERROR_INVALID_HANDLE};

// Every call of the system that a test build can fail, with its usual errno
// value; system_calls.h, the table of the layer's system calls, puts each
// on its call.
constexpr FaultPoint POSIX_SOCKET = {"posix.socket", EMFILE};
constexpr FaultPoint POSIX_MOVE = {"posix.fcntl", EMFILE};
constexpr FaultPoint POSIX_OPTION = {"posix.setsockopt", ENOBUFS};
constexpr FaultPoint POSIX_OPTION_READ = {"posix.getsockopt", ENOBUFS};
constexpr FaultPoint POSIX_LOCAL_NAME = {"posix.getsockname", ENOBUFS};
constexpr FaultPoint POSIX_BIND = {"posix.bind", EADDRINUSE};
constexpr FaultPoint POSIX_LISTEN = {"posix.listen", EADDRINUSE};
constexpr FaultPoint POSIX_ACCEPT = {"posix.accept4", EMFILE};
constexpr FaultPoint POSIX_CONNECT = {"posix.connect", EINTR};
// Not a failure: the connect lands on its own socket (bound first to the
// address it connects to), as the kernel's choice of a local port now and
// then makes it where nothing listens.
constexpr FaultPoint POSIX_CONNECT_ITSELF = {"posix.connect-itself", EADDRINUSE};
constexpr FaultPoint POSIX_POLL = {"posix.poll", EINTR};
constexpr FaultPoint POSIX_SEND = {"posix.send", EINTR};
constexpr FaultPoint POSIX_RECEIVE = {"posix.recv", EINTR};
constexpr FaultPoint POSIX_WRITE = {"posix.write", EINTR};
constexpr FaultPoint POSIX_HOST_NAME = {"posix.gethostname", ENAMETOOLONG};
constexpr FaultPoint POSIX_REALLOC = {"posix.realloc", ENOMEM};
constexpr FaultPoint POSIX_THREAD = {"posix.pthread_create", EAGAIN};

// A resolver in the shape of gethostbyname_r and gethostbyaddr_r after the
// query: fills OUT, its texts and lists in ROOM's SIZE bytes, and gives 0;
// or gives ERANGE when the room is too small, or another errno value with
// *RESOLVER_ERROR set and *FOUND null when there is no record.
using Resolver = int (*)(::hostent *out, char *room, std::size_t size, ::hostent **found, int *resolver_error);

// 0 when this call of POINT's operation goes ahead; otherwise the code it
// fails with, its usual code unless the fault names another.
#ifdef PLATFORM_FAULT_POINTS
int fault_point(const FaultPoint &point);
// The faults of PLATFORM_FAULTS' form that a test in the same process asks
// for, in place of the environment's, with every call counted from 0 again.
void set_faults(const char *faults);
// RESOLVER answers every later lookup, or the system again when null.
void set_resolver(Resolver resolver);
// The resolver that stands in for the system's, or null.
Resolver resolver();
// Whether PLATFORM_LOOKUPS asks for records without addresses.
bool lookups_without_addresses();
#else
inline int fault_point(const FaultPoint &) { return 0; }
inline Resolver resolver() { return nullptr; }
inline bool lookups_without_addresses() { return false; }
#endif

// Whether this call of POINT's system call is to fail, with errno set.
inline bool system_fault(const FaultPoint &point)
{
    int code = fault_point(point);
    if (code != 0)
        errno = code;
    return code != 0;
}

}  // namespace winsock_layer
