// Ports on 127.0.0.1 for the tests' servers and for the benchmark.
#pragma once

#include <cstdint>

#include <netinet/in.h>

// A port below the kernel's ephemeral range that nothing is bound to right
// now and that no other process of this build holds (a lock in the build
// folder), never the same twice in one process.
std::uint16_t free_port();

// The POSIX address of 127.0.0.1:PORT.
sockaddr_in loopback(std::uint16_t port);
