/*
 * Keeps one last error code per thread and translates the system's error numbers into the
 * platform's. The plain and the WSA accessors share one variable, so a code set through either
 * pair is read by both. The two translators only return a code; storing it is left to the caller.
 */
#include "Platform/posix/internal.h"

#include <cerrno>
#include <netdb.h>

namespace {
thread_local DWORD last_error = 0;
}

DWORD GetLastError(void) { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

namespace winsock_layer {

int WSAGetLastError(void) { return static_cast<int>(last_error); }
void WSASetLastError(int code) { last_error = static_cast<DWORD>(code); }

int error_from_errno(int posix_errno)
{
    switch (posix_errno) {
    case EINTR: return WSAEINTR;
    // A descriptor that is not open is no socket either, so it shares its code with ENOTSOCK.
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // EWOULDBLOCK has the same value on Linux, so a case of its own would be a duplicate and not
    // compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // 0 ends up here too, so success must be ruled out before the call.
    default: return WSAEINVAL;
    }
}

int error_from_resolver(int resolver_error, int posix_errno)
{
    switch (resolver_error) {
    case HOST_NOT_FOUND: return WSAHOST_NOT_FOUND;
    case TRY_AGAIN: return WSATRY_AGAIN;
    case NO_RECOVERY: return WSANO_RECOVERY;
    case NO_DATA: return WSANO_DATA;
    // The one case that uses posix_errno: the resolver leaves the cause in errno, so EMFILE comes
    // out as WSAEMFILE.
    case NETDB_INTERNAL: return error_from_errno(posix_errno);
    default: return WSANO_RECOVERY;
    }
}

}  // namespace winsock_layer
