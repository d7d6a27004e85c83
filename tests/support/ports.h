// Ports on 127.0.0.1 for the tests' servers, and the machine-wide locks that
// keep two test runs off one port.
#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>

#include "support/descriptors.h"

// A port below the kernel's ephemeral range that nothing is bound to right
// now and that no other test process on this machine holds (a PortLock),
// never the same twice in one process.
std::uint16_t free_port();

// The POSIX address of 127.0.0.1:PORT.
sockaddr_in loopback(std::uint16_t port);

// A port held for as long as this object lives, by a name in the abstract
// Unix socket space: it is the machine's (strictly: the network
// namespace's, which is where the port is too), for any user, leaves no
// file, and a holder that dies gives it back by itself.
class PortLock {
public:
    // Takes PORT, waiting for as long as another process holds it.
    explicit PortLock(std::uint16_t port);
    // Takes PORT only when nobody holds it; held() then tells.
    static PortLock try_take(std::uint16_t port);
    bool held() const { return name_.open(); }

private:
    PortLock() = default;
    Descriptor name_;
};
