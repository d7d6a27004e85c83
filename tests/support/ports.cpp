#include "support/ports.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The abstract name of PORT's lock, and its length for bind and connect.
socklen_t lock_address(std::uint16_t port, sockaddr_un *address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    std::string name = "greeting-exchange-tests/port/" + std::to_string(port);
    std::memcpy(address->sun_path + 1, name.data(), name.size());  // sun_path[0] == 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Binds FD to PORT's name and listens there, so that waiters can connect
// and learn of the end of the holder by the end of their connection.
bool bind_lock(int fd, std::uint16_t port)
{
    sockaddr_un address;
    socklen_t length = lock_address(port, &address);
    return bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && listen(fd, 128) == 0;
}

int lock_socket()
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("no socket for a port lock: ") + std::strerror(errno));
    return fd;
}

// Blocks until the holder of PORT's name lets go: the connection to its
// listener ends then. At once when nobody holds it any more.
void wait_for_holder(std::uint16_t port)
{
    Descriptor waiter(lock_socket());
    sockaddr_un address;
    socklen_t length = lock_address(port, &address);
    if (connect(waiter.get(), reinterpret_cast<sockaddr *>(&address), length) != 0)
        return;
    pollfd ended = {waiter.get(), POLLIN, 0};
    while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
}

// The latest ports this process reserved stay held until long after their
// servers have bound them; older ones are given back.
class Reservations {
public:
    void keep(PortLock lock)
    {
        held_.push_back(std::move(lock));
        if (held_.size() > KEPT)
            held_.pop_front();
    }

private:
    static constexpr std::size_t KEPT = 32;
    std::deque<PortLock> held_;
};

}  // namespace

PortLock::PortLock(std::uint16_t port)
{
    while (!(*this = try_take(port)).held())
        wait_for_holder(port);
}

PortLock PortLock::try_take(std::uint16_t port)
{
    PortLock lock;
    Descriptor fd(lock_socket());
    if (bind_lock(fd.get(), port))
        lock.name_ = std::move(fd);
    else if (errno != EADDRINUSE)
        throw std::runtime_error(std::string("cannot lock a port: ") + std::strerror(errno));
    return lock;
}

std::uint16_t free_port()
{
    // Below the kernel's range of ephemeral ports, so that no client
    // connection can be holding the port by the time a server binds it; and
    // never the same port twice in one process.
    static std::mutex mutex;
    static std::set<std::uint16_t> given;
    static Reservations reservations;
    static std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
    std::lock_guard<std::mutex> lock(mutex);

    unsigned ephemeral_low = 32768, ephemeral_high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low >> ephemeral_high;
    unsigned lowest = ephemeral_low > 11024 ? ephemeral_low - 10000 : 1024;
    unsigned range = ephemeral_low - lowest;
    for (unsigned attempt = 0; attempt < 4 * range; attempt++) {
        auto port = static_cast<std::uint16_t>(lowest + random() % range);
        if (given.count(port) != 0)
            continue;
        // Reserved first, then probed: once reserved, no other test process
        // can take it between the probe and its server's bind.
        PortLock reserved = PortLock::try_take(port);
        if (!reserved.held())
            continue;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error(std::string("no socket to probe a port: ") + std::strerror(errno));
        sockaddr_in address = loopback(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bool free = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        if (free) {
            reservations.keep(std::move(reserved));
            given.insert(port);
            return port;
        }
    }
    throw std::runtime_error("no free port left below the ephemeral range");
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
