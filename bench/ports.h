// Ports for the benchmark's servers on 127.0.0.1.
#pragma once

#include <cstdint>

#include <netinet/in.h>

// A port that nothing uses now, as the kernel picks one.
std::uint16_t free_port();

// Whether something listens on PORT, as the kernel lists it.
bool listening_on(std::uint16_t port);

// 127.0.0.1:PORT.
sockaddr_in loopback(std::uint16_t port);
