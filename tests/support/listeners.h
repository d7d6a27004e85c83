// Listening sockets as the kernel lists them in /proc, also those that a
// wineserver holds for a Windows program.
#pragma once

#include <cstdint>

#include "support/program.h"

// Whether a socket listens on PORT (any local address).
bool listening_on(std::uint16_t port);
// Waits until the kernel lists no connection from PEER_PORT to PORT on the
// loopback any more; false after TIMEOUT_MS.
bool wait_until_connection_gone(std::uint16_t port, std::uint16_t peer_port, int timeout_ms = 10000);
// Waits until PROGRAM (or a child of it, or for a Windows program its
// wineserver) listens on PORT; false if it ends first or after TIMEOUT_MS.
bool wait_until_listening(std::uint16_t port, Program &program, int timeout_ms = 10000);
