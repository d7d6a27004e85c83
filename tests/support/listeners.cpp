/*
 * Answers questions about TCP sockets by parsing the kernel's IPv4 table afresh at each look. To
 * tell whose listener is on a port, it takes the inodes of the listening sockets from that table
 * and searches a process's open descriptors for a link to one of them. The waits repeat such looks
 * until they succeed or their stretched limit has passed.
 */
#include "support/listeners.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <dirent.h>
#include <unistd.h>

#include "support/backstops.h"
#include "support/wine.h"

namespace {

// The inodes of the sockets that listen on PORT, as the kernel lists them.
std::set<unsigned long> listeners_on(std::uint16_t port)
{
    std::set<unsigned long> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        unsigned local_port, state;
        unsigned long inode;
        // Ports and state are printed in hexadecimal, so port 8080 stands as 1F90; state 0A is a
        // listening socket. The inode is the tenth column, and a row that does not yield all three
        // values is passed over.
        if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%*x %x %*x:%*x %*x:%*x %*x %*d %*d %lu", &local_port, &state,
                        &inode) == 3 &&
            local_port == port && state == 0x0A)
            inodes.insert(inode);
    }
    return inodes;
}

// Both ends of a loopback connection can have a row; this matches the one whose local side is
// PORT. The state is not looked at, so a connection in TIME_WAIT still counts as listed.
bool connection_listed(std::uint16_t port, std::uint16_t peer_port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        unsigned local_port, remote_port;
        if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%x", &local_port, &remote_port) == 2 && local_port == port &&
            remote_port == peer_port)
            return true;
    }
    return false;
}

// A socket's descriptor links to text such as "socket:[12345]", whose number is the inode. A
// folder that cannot be opened gives false, the same as holding none.
bool holds_socket(pid_t pid, const std::set<unsigned long> &inodes)
{
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *fds = opendir(folder.c_str());
    bool found = false;
    for (dirent *entry; fds != nullptr && !found && (entry = readdir(fds)) != nullptr;) {
        char target[64] = {};
        unsigned long inode;
        if (readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1) > 0 &&
            std::sscanf(target, "socket:[%lu]", &inode) == 1)
            found = inodes.count(inode) != 0;
    }
    if (fds != nullptr)
        closedir(fds);
    return found;
}

}  // namespace

bool listening_on(std::uint16_t port) { return !listeners_on(port).empty(); }

bool wait_until_connection_gone(std::uint16_t port, std::uint16_t peer_port, int timeout_ms)
{
    // The limit goes on unstretched, because wait_until applies the scale; doing it here too would
    // apply it twice.
    return wait_until([&] { return !connection_listed(port, peer_port); }, timeout_ms);
}

bool wait_until_listening(std::uint16_t port, Program &program, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(backstop_ms(timeout_ms));
    while (std::chrono::steady_clock::now() < deadline) {
        // The program's own listener, not another process's on the same port.
        std::set<unsigned long> listeners = listeners_on(port);
        if (!listeners.empty() && holds_socket(program.pid(), listeners))
            return true;
        // A program started through another (strace) holds it in a child.
        std::ifstream children("/proc/" + std::to_string(program.pid()) + "/task/" + std::to_string(program.pid()) +
                               "/children");
        // Only direct children are looked at, not their own children.
        for (pid_t child; children >> child;) {
            if (!listeners.empty() && holds_socket(child, listeners))
                return true;
        }
        if (!listeners.empty() && program.windows()) {
            Wineservers servers = find_wineservers();
            for (pid_t server : servers.ours) {
                if (holds_socket(server, listeners))
                    return true;
            }
            // A wineserver that cannot be looked into: the listener on the
            // port reserved for this program is taken for its own.
            if (servers.hidden)
                return true;
        }
        // Checked after the looks at the sockets, so that an ended program stops the wait early
        // instead of using up the limit.
        if (!program.running())
            return false;
        program.take_output(5);
    }
    return false;
}

