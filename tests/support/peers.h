// Scripted TCP peers on 127.0.0.1 for the programs under test.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/descriptors.h"

// Whether a connection to 127.0.0.1:PORT is refused within TIMEOUT_MS
// (false when it is accepted or still pending then).
bool connection_refused(std::uint16_t port, int timeout_ms);

// One client that sends the client greeting with its zero byte; everything
// the server sent back until it closed.
std::string good_exchange(std::uint16_t port);

// One scripted client connection.
class Connection {
public:
    explicit Connection(std::uint16_t port);  // connects to 127.0.0.1:PORT
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void send(const std::string &bytes);
    // The client's own port.
    std::uint16_t local_port() const;
    // Everything the peer sends until it closes, or until TIMEOUT_MS.
    std::string read_to_end(int timeout_ms = 10000);
    // Whether the peer closed its end within TIMEOUT_MS, with no byte sent.
    bool closed_without_data(int timeout_ms = 10000);
    // Ends the sending direction; the peer sees the end of the stream.
    void close_sending();
    // Closes with a reset instead of the ordinary close.
    void reset();

private:
    Descriptor fd_;
};

// What a scripted server does with the one connection it takes.
struct Script {
    // Sent after the greeting arrived: the first piece, then the others
    // once the client has closed, so that its one receive took the first
    // alone.
    std::vector<std::string> answer;
    bool silent = false;  // sends nothing and keeps the connection open
};

// Listens on 127.0.0.1, takes one connection and plays a Script on it.
class ScriptedServer {
public:
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    std::uint16_t port() const { return port_; }
    // Every byte the client sent, once the client has closed.
    std::string received();

private:
    void serve();

    Script script_;
    Descriptor listener_;
    std::uint16_t port_ = 0;
    std::string received_;
    std::thread thread_;
};
