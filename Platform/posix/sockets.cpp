#include "Platform/posix/internal.h"
#include "Platform/posix/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace winsock_layer {

namespace {

// One entry per open socket, in a fixed table: the process holds a handful
// at most, and nothing here may fail by throwing. The handle is the
// descriptor, which stays open until the last call that uses it has left,
// so its number cannot be reused under a running call.
struct Entry {
    int fd = -1;
    int users = 0;         // calls running on it now
    bool closing = false;  // closed by its owner; released when users is 0
    DWORD receive_bound = 0;  // milliseconds, 0 for none
};
constexpr int MOST_SOCKETS = 64;

pthread_mutex_t layer_mutex = PTHREAD_MUTEX_INITIALIZER;
int startups = 0;  // WSAStartup calls not yet matched by WSACleanup
Entry entries[MOST_SOCKETS];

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

// Under layer_mutex.
Entry *find(SOCKET s)
{
    if (s > INT_MAX)
        return nullptr;
    for (Entry &entry : entries) {
        if (entry.fd == static_cast<int>(s) && !entry.closing)
            return &entry;
    }
    return nullptr;
}

// Closes the entry's descriptor now, or wakes the calls still using it so
// that the last of them closes it. Under layer_mutex.
void close_entry(Entry &entry)
{
    entry.closing = true;
    if (entry.users > 0) {
        posix::shutdown(entry.fd, SHUT_RDWR);
        return;
    }
    posix::close(entry.fd);
    entry = Entry{};
}

// A running call's hold on a socket; the descriptor stays open while held.
class Use {
public:
    explicit Use(SOCKET s)
    {
        Lock lock(layer_mutex);
        if (startups == 0) {
            WSASetLastError(WSANOTINITIALISED);
            return;
        }
        entry_ = find(s);
        if (entry_ == nullptr) {
            WSASetLastError(WSAENOTSOCK);
            return;
        }
        entry_->users++;
    }
    ~Use()
    {
        if (entry_ == nullptr)
            return;
        Lock lock(layer_mutex);
        if (--entry_->users == 0 && entry_->closing)
            close_entry(*entry_);
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    bool valid() const { return entry_ != nullptr; }
    int fd() const { return entry_->fd; }
    // Whether the socket was closed under the call, which Windows then
    // cancels.
    bool closed() const
    {
        Lock lock(layer_mutex);
        return entry_->closing;
    }
    DWORD receive_bound() const
    {
        Lock lock(layer_mutex);
        return entry_->receive_bound;
    }
    void set_receive_bound(DWORD milliseconds)
    {
        Lock lock(layer_mutex);
        entry_->receive_bound = milliseconds;
    }

private:
    Entry *entry_ = nullptr;
};

// The failure of a call on USE, with the platform's code for POSIX_ERRNO,
// or WSAEINTR when the socket was closed under it.
int call_failed(const Use &use, int posix_errno)
{
    return fail(use.closed() ? WSAEINTR : error_from_errno(posix_errno));
}

// Registers a new descriptor as a socket; INVALID_SOCKET, with the
// descriptor closed, when the layer is not started or the table is full.
// A descriptor among 0, 1 and 2 moves above them first: with a standard
// stream closed, console output must never reach a connection.
SOCKET adopt(int fd)
{
    if (fd <= STDERR_FILENO) {
        int moved = posix::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int moved_errno = errno;
        posix::close(fd);
        if (moved < 0)
            return fail_socket(error_from_errno(moved_errno));
        fd = moved;
    }
    Lock lock(layer_mutex);
    int code = WSAENOBUFS;
    if (startups == 0) {
        code = WSANOTINITIALISED;  // a WSACleanup ran meanwhile
    } else {
        for (Entry &entry : entries) {
            if (entry.fd < 0) {
                entry = Entry{};
                entry.fd = fd;
                return static_cast<SOCKET>(fd);
            }
        }
    }
    posix::close(fd);
    return fail_socket(code);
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

// Linux's accept(2) reports these for a connection that failed before it
// was taken and asks the caller to retry; Windows never reports them there.
// A signal, too, is no failure of the call.
constexpr int ACCEPT_RETRIED[] = {EINTR, EPROTO, ENETDOWN, ENOPROTOOPT, EHOSTDOWN,
                                  ENONET, EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH};

bool retry_accept(int posix_errno)
{
    return std::find(std::begin(ACCEPT_RETRIED), std::end(ACCEPT_RETRIED), posix_errno) != std::end(ACCEPT_RETRIED);
}

// Whether the peer of a connection just accepted reset it while it waited in
// the backlog: Linux hands such a connection over, with the reset pending.
bool reset_before_taken(int connection)
{
    int pending = 0;
    socklen_t length = sizeof pending;
    int read = posix::getsockopt(connection, SOL_SOCKET, SO_ERROR, &pending, &length);
    return read == 0 && pending != 0;
}

// A connect interrupted by a signal goes on in the background: wait for it.
int finish_interrupted_connect(const Use &use)
{
    pollfd wait_for = {use.fd(), POLLOUT, 0};
    while (posix::poll(&wait_for, 1, -1) < 0) {
        if (errno != EINTR)
            return call_failed(use, errno);
    }
    int outcome = 0;
    socklen_t length = sizeof outcome;
    if (posix::getsockopt(use.fd(), SOL_SOCKET, SO_ERROR, &outcome, &length) != 0)
        return call_failed(use, errno);
    return outcome == 0 ? 0 : call_failed(use, outcome);
}

}  // namespace

int milliseconds_left(std::chrono::steady_clock::time_point deadline,
                      std::chrono::steady_clock::time_point now)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

namespace {

// Waits until FD has data, or until the bound runs out (false, with
// WSAETIMEDOUT). The bound is a deadline: a signal does not restart it.
bool wait_readable(const Use &use, DWORD bound)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bound);
    for (;;) {
        pollfd wait_for = {use.fd(), POLLIN, 0};
        int wait_ms = milliseconds_left(deadline, Clock::now());
        int ready = posix::poll(&wait_for, 1, wait_ms);
        if (ready > 0)
            return true;
        if (ready == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        if (errno != EINTR) {
            call_failed(use, errno);
            return false;
        }
    }
}

// Whether a send or receive of LEN bytes at BUF may go ahead on USE; false
// with the last error set. Only flags 0 is offered: nothing in the system
// asks for more.
bool transfer_allowed(const Use &use, const char *buf, int len, int flags)
{
    if (!use.valid())
        return false;
    if (len < 0 || (buf == nullptr && len > 0)) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    if (flags != 0) {
        WSASetLastError(WSAEOPNOTSUPP);
        return false;
    }
    return true;
}

}  // namespace

bool layer_started()
{
    Lock lock(layer_mutex);
    return startups > 0;
}

int WSAStartup(WORD version_requested, LPWSADATA data)
{
    if (int code = fault_point(STARTUP_FAULT))
        return code;
    if (data == nullptr)
        return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    // A layer of versions 1.0 and 1.1: a request for 1.0 gets 1.0, a request
    // for 1.1 or later gets 1.1, and one below 1.0 is refused.
    if (LOBYTE(version_requested) < 1)
        return WSAVERNOTSUPPORTED;
    data->wVersion = version_requested == MAKEWORD(1, 0) ? MAKEWORD(1, 0) : MAKEWORD(1, 1);
    data->wHighVersion = MAKEWORD(1, 1);
    std::strcpy(data->szDescription, "Sockets layer over POSIX");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = MOST_SOCKETS;
    data->iMaxUdpDg = 0xffbb;

    Lock lock(layer_mutex);
    ++startups;
    return 0;
}

int WSACleanup(void)
{
    Lock lock(layer_mutex);
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    if (--startups == 0) {
        for (Entry &entry : entries) {
            if (entry.fd >= 0 && !entry.closing)
                close_entry(entry);
        }
    }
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
    if (int code = fault_point(SOCKET_FAULT))
        return fail_socket(code);
    int fd = posix::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return fail_socket(error_from_errno(errno));
    return adopt(fd);
}

int bind(SOCKET s, const struct sockaddr *name, int namelen)
{
    Use use(s);
    ::sockaddr_in address;
    if (!use.valid() || !posix_address(name, namelen, &address))
        return SOCKET_ERROR;
    // Windows lets a port be bound again as soon as its last listener has
    // closed, even while old connections wait out TIME_WAIT;
    // with this option Linux does too, and still refuses a live listener.
    int reuse = 1;
    if (posix::setsockopt(use.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0)
        return call_failed(use, errno);
    if (posix::bind(use.fd(), reinterpret_cast<const ::sockaddr *>(&address), sizeof address) != 0)
        return call_failed(use, errno);
    return 0;
}

int listen(SOCKET s, int backlog)
{
    Use use(s);
    if (!use.valid())
        return SOCKET_ERROR;
    if (int code = fault_point(LISTEN_FAULT))
        return fail(code);
    // Linux would bind an unbound socket to some port; Windows refuses.
    ::sockaddr_in local;
    socklen_t length = sizeof local;
    auto *local_name = reinterpret_cast<::sockaddr *>(&local);
    if (posix::getsockname(use.fd(), local_name, &length) != 0)
        return call_failed(use, errno);
    if (local.sin_port == 0)
        return fail(WSAEINVAL);
    if (posix::listen(use.fd(), backlog) != 0)
        return call_failed(use, errno);
    return 0;
}

SOCKET accept(SOCKET s, struct sockaddr *addr, int *addrlen)
{
    Use use(s);
    if (!use.valid())
        return INVALID_SOCKET;
    if (addr != nullptr && (addrlen == nullptr || *addrlen < static_cast<int>(sizeof(sockaddr_in))))
        return fail_socket(WSAEFAULT);
    if (int code = fault_point(ACCEPT_FAULT))
        return fail_socket(code);

    ::sockaddr_in peer;
    int connection;
    for (;;) {
        socklen_t length = sizeof peer;
        auto *peer_name = reinterpret_cast<::sockaddr *>(&peer);
        connection = posix::accept4(use.fd(), peer_name, &length, SOCK_CLOEXEC);
        if (connection >= 0 && !reset_before_taken(connection))
            break;
        if (connection >= 0) {
            // Windows never hands over such a connection: take the next.
            posix::close(connection);
            continue;
        }
        if (use.closed() || !retry_accept(errno)) {
            call_failed(use, errno);
            return INVALID_SOCKET;
        }
    }
    SOCKET accepted = adopt(connection);
    if (accepted != INVALID_SOCKET && addr != nullptr) {
        sockaddr_in stored = {};
        stored.sin_family = LAYER_AF_INET;
        stored.sin_port = peer.sin_port;
        stored.sin_addr.s_addr = peer.sin_addr.s_addr;
        std::memcpy(addr, &stored, sizeof stored);
        *addrlen = sizeof stored;
    }
    return accepted;
}

// Whether the connection to PEER has its two ends in one: TCP's
// simultaneous open joins a socket whose local port the kernel chose equal
// to the one it connects to.
bool connected_to_itself(int fd, const ::sockaddr_in &peer)
{
    ::sockaddr_in local = {};
    socklen_t length = sizeof local;
    if (posix::getsockname(fd, reinterpret_cast<::sockaddr *>(&local), &length) != 0)
        return false;
    return local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

int connect(SOCKET s, const struct sockaddr *name, int namelen)
{
    Use use(s);
    ::sockaddr_in address;
    if (!use.valid() || !posix_address(name, namelen, &address))
        return SOCKET_ERROR;
    const auto *target = reinterpret_cast<const ::sockaddr *>(&address);
    if (fault_point(POSIX_CONNECT_ITSELF) != 0 && posix::bind(use.fd(), target, sizeof address) != 0)
        return call_failed(use, errno);
    if (posix::connect(use.fd(), target, sizeof address) == 0) {
        if (!connected_to_itself(use.fd(), address))
            return 0;
        // No server is there: refused, as Windows refuses a port where
        // nothing listens, with the socket left unconnected again (should
        // that fail, it is refused all the same).
        ::sockaddr unspecified = {};
        unspecified.sa_family = AF_UNSPEC;
        static_cast<void>(posix::connect(use.fd(), &unspecified, sizeof unspecified));
        return call_failed(use, ECONNREFUSED);
    }
    if (errno == EINTR)
        return finish_interrupted_connect(use);
    return call_failed(use, errno);
}

int send(SOCKET s, const char *buf, int len, int flags)
{
    Use use(s);
    if (!transfer_allowed(use, buf, len, flags))
        return SOCKET_ERROR;
    // A blocking send hands over every byte; MSG_NOSIGNAL turns a vanished
    // peer into an error result instead of a SIGPIPE.
    int sent = 0;
    while (sent < len) {
        auto left = static_cast<size_t>(len - sent);
        ssize_t n = posix::send(use.fd(), buf + sent, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR && !use.closed())
                continue;
            return errno == EAGAIN ? fail(WSAETIMEDOUT) : call_failed(use, errno);
        }
        sent += static_cast<int>(n);
    }
    return sent;
}

int recv(SOCKET s, char *buf, int len, int flags)
{
    Use use(s);
    if (!transfer_allowed(use, buf, len, flags))
        return SOCKET_ERROR;
    DWORD bound = use.receive_bound();
    for (;;) {
        if (bound != 0 && !wait_readable(use, bound))
            return SOCKET_ERROR;
        int receive_flags = bound != 0 ? MSG_DONTWAIT : 0;  // after the bound's wait, only what is there
        ssize_t n = posix::recv(use.fd(), buf, static_cast<size_t>(len), receive_flags);
        if (use.closed())
            return fail(WSAEINTR);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR && errno != EAGAIN)
            return call_failed(use, errno);
    }
}

// The receive and send time-outs, in milliseconds as on Windows, are the
// only options offered.
int setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen)
{
    Use use(s);
    if (!use.valid())
        return SOCKET_ERROR;
    if (level != LAYER_SOL_SOCKET)
        return fail(WSAEINVAL);
    if (optname != LAYER_SO_RCVTIMEO && optname != LAYER_SO_SNDTIMEO)
        return fail(WSAENOPROTOOPT);
    DWORD milliseconds;
    if (optval == nullptr || optlen < static_cast<int>(sizeof milliseconds))
        return fail(WSAEFAULT);
    std::memcpy(&milliseconds, optval, sizeof milliseconds);
    if (optname == LAYER_SO_RCVTIMEO) {
        use.set_receive_bound(milliseconds);
        return 0;
    }
    timeval bound = {static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    if (posix::setsockopt(use.fd(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0)
        return call_failed(use, errno);
    return 0;
}

int closesocket(SOCKET s)
{
    Lock lock(layer_mutex);
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    Entry *entry = find(s);
    if (entry == nullptr)
        return fail(WSAENOTSOCK);
    close_entry(*entry);
    return 0;
}

}  // namespace winsock_layer
