/*
 * Plays both sides of loopback TCP conversations: a client that the test steers step by step, and
 * a one-connection server that follows a script on its own thread. Both use one shared reader that
 * stops at the end of the stream, an error or a long pause. The server thread fills the received
 * text while it runs and the test gets it only after joining that thread, so no lock guards it.
 */
#include "support/peers.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/backstops.h"
#include "support/ports.h"
#include "support/texts.h"

namespace {

// Reads from FD until the peer closes, an error, or TIMEOUT_MS of silence.
std::string read_until_closed(int fd, int timeout_ms)
{
    std::string bytes;
    pollfd wait_for = {fd, POLLIN, 0};
    // The timeout starts anew with each chunk, so it limits a pause and not the whole read. The
    // end of the stream also wakes the poll, and recv then returns 0.
    while (poll(&wait_for, 1, backstop_ms(timeout_ms)) > 0) {
        char buffer[8192];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace

bool connection_refused(std::uint16_t port, int timeout_ms)
{
    // Non-blocking, so that connect returns at once and the poll below limits the wait.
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
            // POLLOUT comes once the connect is decided, whether it succeeded or failed; SO_ERROR
            // tells which.
            refused = poll(&wait_for, 1, backstop_ms(timeout_ms)) > 0 &&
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

// MSG_NOSIGNAL turns a write to a closed peer into an error result, where SIGPIPE would by default
// end the test process.
void Connection::send(const std::string &bytes)
{
    ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::uint16_t Connection::local_port() const
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    getsockname(fd_.get(), reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

std::string Connection::read_to_end(int timeout_ms) { return read_until_closed(fd_.get(), timeout_ms); }

bool Connection::closed_without_data(int timeout_ms)
{
    pollfd wait_for = {fd_.get(), POLLIN, 0};
    if (poll(&wait_for, 1, backstop_ms(timeout_ms)) <= 0)
        return false;
    char byte;
    // An orderly close gives 0 and a reset -1, and both count as closed; a byte that did arrive is
    // consumed here.
    return recv(fd_.get(), &byte, 1, 0) <= 0;
}

void Connection::close_sending() { shutdown(fd_.get(), SHUT_WR); }

void Connection::reset()
{
    // Lingering switched on with a time of zero makes close drop unsent data and send RST in place
    // of FIN.
    linger abort = {1, 0};
    setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd_.reset();
}

std::string good_exchange(std::uint16_t port)
{
    Connection client(port);
    client.send(texts::GREETING);
    return client.read_to_end();
}

ScriptedServer::ScriptedServer(Script script)
    : script_(std::move(script)), listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // Port 0 lets the kernel choose; getsockname then overwrites this address with the chosen
    // port.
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
    // Joining waits for serve() to finish and makes its writes visible here. A later call finds
    // the thread already joined and returns the same text.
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
    while (received_.size() < 13 && poll(&wait_for, 1, backstop_ms(2000)) > 0) {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received_.append(buffer, static_cast<size_t>(n));
    }
    if (!script_.silent) {
        for (std::size_t i = 0; i < script_.answer.size(); i++) {
            // With pieces A, B and C, A goes out, the client is read until it ends or pauses too
            // long, then B and C follow. A single piece never waits here.
            if (i == 1)
                received_ += read_until_closed(fd, 60000);
            ::send(fd, script_.answer[i].data(), script_.answer[i].size(), MSG_NOSIGNAL);
        }
        shutdown(fd, SHUT_WR);
    }
    received_ += read_until_closed(fd, 60000);
}
