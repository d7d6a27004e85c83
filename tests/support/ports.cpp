#include "support/ports.h"

#include <cerrno>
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
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Other test processes of this build pick ports the same way: a lock on a
// file named after the port, in the build's own folder, keeps them off it.
// A reservation lasts until long after its server has bound the port: the
// latest few stay held, older ones are given back with their files.
class Reservations {
public:
    bool reserve(std::uint16_t port)
    {
        std::string path = std::string(PORT_LOCK_DIR) + "/" + std::to_string(port);
        mkdir(PORT_LOCK_DIR, 0777);
        int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0)
            return true;  // no folder to share: go by the bind probe alone
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return false;
        }
        held_.push_back({fd, path});
        if (held_.size() > KEPT)
            give_back();
        return true;
    }
    ~Reservations()
    {
        while (!held_.empty())
            give_back();
    }

private:
    static constexpr std::size_t KEPT = 32;
    void give_back()
    {
        unlink(held_.front().second.c_str());
        close(held_.front().first);
        held_.pop_front();
    }
    std::deque<std::pair<int, std::string>> held_;
};

}  // namespace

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
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            throw std::runtime_error(std::string("no socket to probe a port: ") + std::strerror(errno));
        sockaddr_in address = loopback(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bool free = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        if (free && reservations.reserve(port)) {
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
