#include "Platform/internal.h"

// The platform's numbering, taken before the POSIX headers define their own
// macros of the same names.
namespace {
constexpr int LAYER_AF_INET = winsock_layer::AF_INET;
constexpr int LAYER_SOCK_STREAM = winsock_layer::SOCK_STREAM;
constexpr int LAYER_IPPROTO_TCP = winsock_layer::IPPROTO_TCP;
constexpr int LAYER_SOL_SOCKET = winsock_layer::SOL_SOCKET;
constexpr int LAYER_SO_RCVTIMEO = winsock_layer::SO_RCVTIMEO;
constexpr int LAYER_SO_SNDTIMEO = winsock_layer::SO_SNDTIMEO;
}  // namespace

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace winsock_layer {

namespace {

std::mutex layer_mutex;
int startups = 0;                      // WSAStartup calls not yet matched by WSACleanup
std::unordered_set<int> open_sockets;  // what WSACleanup still has to release

int fail(int code)
{
    WSASetLastError(code);
    return SOCKET_ERROR;
}

SOCKET fail_socket(int code)
{
    WSASetLastError(code);
    return INVALID_SOCKET;
}

// The descriptor behind a socket handle, or -1 with the last error set.
int descriptor(SOCKET s)
{
    std::lock_guard<std::mutex> lock(layer_mutex);
    if (startups == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return -1;
    }
    if (s > INT_MAX || open_sockets.count(static_cast<int>(s)) == 0) {
        WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    return static_cast<int>(s);
}

SOCKET adopt(int fd)
{
    std::lock_guard<std::mutex> lock(layer_mutex);
    open_sockets.insert(fd);
    return static_cast<SOCKET>(fd);
}

// An IPv4 socket address in POSIX form; false with the last error set when
// the caller's record is too short or of another family.
bool posix_address(const struct sockaddr *name, int namelen, ::sockaddr_in *out)
{
    sockaddr_in address;
    if (name == nullptr || namelen < static_cast<int>(sizeof address)) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    std::memcpy(&address, name, sizeof address);
    if (address.sin_family != LAYER_AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = address.sin_port;
    out->sin_addr.s_addr = address.sin_addr.s_addr;
    return true;
}

// accept(2) may report a connection that failed before it was taken; the
// original platform simply goes on to the next one.
bool failed_before_taken(int posix_errno)
{
    switch (posix_errno) {
    case EINTR: case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN:
    case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

// A connect interrupted by a signal goes on in the background: wait for it.
int finish_interrupted_connect(int fd)
{
    pollfd wait_for = {fd, POLLOUT, 0};
    while (::poll(&wait_for, 1, -1) < 0) {
        if (errno != EINTR)
            return fail(error_from_errno(errno));
    }
    int outcome = 0;
    socklen_t length = sizeof outcome;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &length) != 0)
        return fail(error_from_errno(errno));
    return outcome == 0 ? 0 : fail(error_from_errno(outcome));
}

}  // namespace

bool layer_started()
{
    std::lock_guard<std::mutex> lock(layer_mutex);
    return startups > 0;
}

int WSAStartup(WORD version_requested, LPWSADATA data)
{
    if (fault_point("WSAStartup"))
        return WSASYSNOTREADY;
    if (data == nullptr)
        return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    data->wVersion = MAKEWORD(1, 1);
    data->wHighVersion = MAKEWORD(1, 1);
    std::strcpy(data->szDescription, "Sockets layer over POSIX");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0x7fff;
    data->iMaxUdpDg = 0xffbb;
    if (LOBYTE(version_requested) < 1 || (LOBYTE(version_requested) == 1 && HIBYTE(version_requested) < 1))
        return WSAVERNOTSUPPORTED;

    std::lock_guard<std::mutex> lock(layer_mutex);
    ++startups;
    return 0;
}

int WSACleanup(void)
{
    std::vector<int> releasing;
    {
        std::lock_guard<std::mutex> lock(layer_mutex);
        if (startups == 0)
            return fail(WSANOTINITIALISED);
        if (--startups == 0) {
            releasing.assign(open_sockets.begin(), open_sockets.end());
            open_sockets.clear();
        }
    }
    for (int fd : releasing)
        ::close(fd);
    return 0;
}

SOCKET socket(int af, int type, int protocol)
{
    if (!layer_started())
        return fail_socket(WSANOTINITIALISED);
    if (af != LAYER_AF_INET)
        return fail_socket(WSAEAFNOSUPPORT);
    if (type != LAYER_SOCK_STREAM)
        return fail_socket(WSAESOCKTNOSUPPORT);
    if (protocol != 0 && protocol != LAYER_IPPROTO_TCP)
        return fail_socket(WSAEPROTONOSUPPORT);
    if (fault_point("socket"))
        return fail_socket(WSAEMFILE);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return fail_socket(error_from_errno(errno));
    return adopt(fd);
}

int bind(SOCKET s, const struct sockaddr *name, int namelen)
{
    int fd = descriptor(s);
    ::sockaddr_in address;
    if (fd < 0 || !posix_address(name, namelen, &address))
        return SOCKET_ERROR;
    // The original platform lets a port be bound again as soon as its last
    // listener has closed, even while old connections wait out TIME_WAIT;
    // with this option Linux does too, and still refuses a live listener.
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd, reinterpret_cast<const ::sockaddr *>(&address), sizeof address) != 0)
        return fail(error_from_errno(errno));
    return 0;
}

int listen(SOCKET s, int backlog)
{
    int fd = descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (fault_point("listen"))
        return fail(WSAENOBUFS);
    // Linux would bind an unbound socket to some port; the original refuses.
    ::sockaddr_in local;
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<::sockaddr *>(&local), &length) != 0)
        return fail(error_from_errno(errno));
    if (local.sin_port == 0)
        return fail(WSAEINVAL);
    if (::listen(fd, backlog) != 0)
        return fail(error_from_errno(errno));
    return 0;
}

SOCKET accept(SOCKET s, struct sockaddr *addr, int *addrlen)
{
    int fd = descriptor(s);
    if (fd < 0)
        return INVALID_SOCKET;
    if (addr != nullptr && (addrlen == nullptr || *addrlen < static_cast<int>(sizeof(sockaddr_in))))
        return fail_socket(WSAEFAULT);
    if (fault_point("accept"))
        return fail_socket(WSAEMFILE);

    ::sockaddr_in peer;
    int connection;
    for (;;) {
        socklen_t length = sizeof peer;
        connection = ::accept4(fd, reinterpret_cast<::sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (connection >= 0)
            break;
        if (!failed_before_taken(errno))
            return fail_socket(error_from_errno(errno));
    }
    if (addr != nullptr) {
        sockaddr_in stored = {};
        stored.sin_family = LAYER_AF_INET;
        stored.sin_port = peer.sin_port;
        stored.sin_addr.s_addr = peer.sin_addr.s_addr;
        std::memcpy(addr, &stored, sizeof stored);
        *addrlen = sizeof stored;
    }
    return adopt(connection);
}

int connect(SOCKET s, const struct sockaddr *name, int namelen)
{
    int fd = descriptor(s);
    ::sockaddr_in address;
    if (fd < 0 || !posix_address(name, namelen, &address))
        return SOCKET_ERROR;
    if (::connect(fd, reinterpret_cast<const ::sockaddr *>(&address), sizeof address) == 0)
        return 0;
    if (errno == EINTR)
        return finish_interrupted_connect(fd);
    return fail(error_from_errno(errno));
}

// Only flags 0 is offered: nothing in the system asks for more.
int send(SOCKET s, const char *buf, int len, int flags)
{
    int fd = descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (len < 0 || (buf == nullptr && len > 0))
        return fail(WSAEFAULT);
    if (flags != 0)
        return fail(WSAEOPNOTSUPP);
    // A blocking send hands over every byte; MSG_NOSIGNAL turns a vanished
    // peer into an error result instead of a SIGPIPE.
    int sent = 0;
    while (sent < len) {
        ssize_t n = ::send(fd, buf + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno == EAGAIN ? WSAETIMEDOUT : error_from_errno(errno));
        }
        sent += static_cast<int>(n);
    }
    return sent;
}

int recv(SOCKET s, char *buf, int len, int flags)
{
    int fd = descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (len < 0 || (buf == nullptr && len > 0))
        return fail(WSAEFAULT);
    if (flags != 0)
        return fail(WSAEOPNOTSUPP);
    for (;;) {
        ssize_t n = ::recv(fd, buf, static_cast<size_t>(len), 0);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)  // EAGAIN here means SO_RCVTIMEO ran out
            return fail(errno == EAGAIN ? WSAETIMEDOUT : error_from_errno(errno));
    }
}

// The receive and send time-outs, in milliseconds as on the original
// platform, are the only options offered.
int setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen)
{
    int fd = descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (level != LAYER_SOL_SOCKET || (optname != LAYER_SO_RCVTIMEO && optname != LAYER_SO_SNDTIMEO))
        return fail(WSAENOPROTOOPT);
    DWORD milliseconds;
    if (optval == nullptr || optlen < static_cast<int>(sizeof milliseconds))
        return fail(WSAEFAULT);
    std::memcpy(&milliseconds, optval, sizeof milliseconds);
    timeval bound = {static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    int posix_name = optname == LAYER_SO_RCVTIMEO ? SO_RCVTIMEO : SO_SNDTIMEO;
    if (::setsockopt(fd, SOL_SOCKET, posix_name, &bound, sizeof bound) != 0)
        return fail(error_from_errno(errno));
    return 0;
}

int closesocket(SOCKET s)
{
    {
        std::lock_guard<std::mutex> lock(layer_mutex);
        if (startups == 0)
            return fail(WSANOTINITIALISED);
        if (s > INT_MAX || open_sockets.erase(static_cast<int>(s)) == 0)
            return fail(WSAENOTSOCK);
    }
    ::close(static_cast<int>(s));
    return 0;
}

}  // namespace winsock_layer
