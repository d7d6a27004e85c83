#include "support/peer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads from FD until the peer closes, an error, or TIMEOUT_MS of silence.
std::string read_until_closed(int fd, int timeout_ms)
{
    std::string bytes;
    pollfd wait_for = {fd, POLLIN, 0};
    while (poll(&wait_for, 1, timeout_ms) > 0) {
        char buffer[8192];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace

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
        if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%*x %x %*x:%*x %*x:%*x %*x %*d %*d %lu", &local_port, &state,
                        &inode) == 3 &&
            local_port == port && state == 0x0A)
            inodes.insert(inode);
    }
    return inodes;
}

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

// Under Wine a program's sockets are held by the wineserver of its prefix.
std::vector<pid_t> wineservers()
{
    std::vector<pid_t> found;
    const char *prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr)
        return found;
    const std::string wanted = std::string("WINEPREFIX=") + prefix;
    DIR *processes = opendir("/proc");
    for (dirent *entry; processes != nullptr && (entry = readdir(processes)) != nullptr;) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        std::string comm;
        std::ifstream(std::string("/proc/") + entry->d_name + "/comm") >> comm;
        if (pid <= 0 || comm.rfind("wineserver", 0) != 0)
            continue;
        std::ifstream environ_file(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        for (std::string variable; std::getline(environ_file, variable, '\0');) {
            if (variable == wanted)
                found.push_back(pid);
        }
    }
    if (processes != nullptr)
        closedir(processes);
    return found;
}

}  // namespace

bool listening_on(std::uint16_t port) { return !listeners_on(port).empty(); }

bool wait_until_listening(std::uint16_t port, Program &program, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // The program's own listener, not another process's on the same port.
        std::set<unsigned long> listeners = listeners_on(port);
        if (!listeners.empty() && holds_socket(program.pid(), listeners))
            return true;
        // A program started through another (strace) holds it in a child.
        std::ifstream children("/proc/" + std::to_string(program.pid()) + "/task/" + std::to_string(program.pid()) +
                               "/children");
        for (pid_t child; children >> child;) {
            if (!listeners.empty() && holds_socket(child, listeners))
                return true;
        }
        if (!listeners.empty() && program.windows()) {
            for (pid_t server : wineservers()) {
                if (holds_socket(server, listeners))
                    return true;
            }
        }
        if (!program.running())
            return false;
        program.take_output(5);
    }
    return false;
}

StartedServer start_server(const std::string &path, std::string (*port_text)(std::uint16_t),
                           const std::vector<std::string> &args, const std::vector<std::string> &env,
                           const OutputPipe &output)
{
    StartedServer started;
    for (int attempt = 0; attempt < 5; attempt++) {
        started.port = free_port();
        std::vector<std::string> words = {port_text(started.port)};
        words.insert(words.end(), args.begin(), args.end());
        started.program = std::make_unique<Program>(path, words, env, output);
        // Wine can take seconds to start a program on a loaded machine.
        if (wait_until_listening(started.port, *started.program, started.program->windows() ? 60000 : 10000))
            return started;
        Outcome ended = started.program->finish(5000);
        started.failure = ended.out + "[status " + std::to_string(ended.status) + "; standard error: " + ended.err + "]";
        started.program.reset();
        // Another process took the port first: try the next one. Under Wine a
        // program also, rarely, fails to start at all under load, ending with
        // no word of its own; every way out of the Server prints a report.
        bool wine_did_not_start = runs_under_wine(path) && ended.out.empty() && ended.status > 0;
        if (ended.out.find("unable to bind socket") == std::string::npos && !wine_did_not_start)
            break;
    }
    return started;
}

bool connection_refused(std::uint16_t port, int timeout_ms)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw std::runtime_error("no socket for a probe");
    sockaddr_in address = loopback(port);
    bool refused = false;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED) {
            refused = true;
        } else if (errno == EINPROGRESS) {
            pollfd wait_for = {fd, POLLOUT, 0};
            int outcome = 0;
            socklen_t length = sizeof outcome;
            refused = poll(&wait_for, 1, timeout_ms) > 0 &&
                      getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &length) == 0 && outcome == ECONNREFUSED;
        }
    }
    close(fd);
    return refused;
}

Connection::Connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    if (!fd_.open())
        throw std::runtime_error(std::string("no socket for a client: ") + std::strerror(errno));
    sockaddr_in address = loopback(port);
    if (connect(fd_.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

Connection::~Connection() = default;

void Connection::send(const std::string &bytes)
{
    ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string Connection::read_to_end(int timeout_ms) { return read_until_closed(fd_.get(), timeout_ms); }

bool Connection::closed_without_data(int timeout_ms)
{
    pollfd wait_for = {fd_.get(), POLLIN, 0};
    if (poll(&wait_for, 1, timeout_ms) <= 0)
        return false;
    char byte;
    return recv(fd_.get(), &byte, 1, 0) <= 0;
}

void Connection::close_sending() { shutdown(fd_.get(), SHUT_WR); }

void Connection::reset()
{
    linger abort = {1, 0};
    setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd_.reset();
}

std::string good_exchange(std::uint16_t port)
{
    Connection client(port);
    client.send(std::string("HELLO SERVER", sizeof "HELLO SERVER"));
    return client.read_to_end();
}

ScriptedServer::ScriptedServer(Script script)
    : script_(std::move(script)), listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(listener_.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_.get(), 1) != 0 ||
        getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("scripted server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    shutdown(listener_.get(), SHUT_RDWR);  // ends a wait for a client that never came
    if (thread_.joinable())
        thread_.join();
}

std::string ScriptedServer::received()
{
    if (thread_.joinable())
        thread_.join();
    return received_;
}

void ScriptedServer::serve()
{
    Descriptor connection(accept(listener_.get(), nullptr, nullptr));
    if (!connection.open())
        return;
    int fd = connection.get();
    // The greeting first: 13 bytes, or whatever came before a pause.
    pollfd wait_for = {fd, POLLIN, 0};
    while (received_.size() < 13 && poll(&wait_for, 1, 2000) > 0) {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received_.append(buffer, static_cast<size_t>(n));
    }
    if (!script_.silent) {
        for (std::size_t i = 0; i < script_.answer.size(); i++) {
            if (i > 0)
                usleep(static_cast<useconds_t>(script_.pause_ms) * 1000);
            ::send(fd, script_.answer[i].data(), script_.answer[i].size(), MSG_NOSIGNAL);
        }
        shutdown(fd, SHUT_WR);
    }
    received_ += read_until_closed(fd, 60000);
}
