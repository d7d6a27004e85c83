// What the layer's own sources share; never included by the programs.
#pragma once

// The layer's targets define this, so that no include order can hand a
// layer source the programs' using-directive from <winsock.h>.
#ifndef PLATFORM_LAYER_INTERNAL
#error "Platform/posix/internal.h is for the layer's own sources, built with PLATFORM_LAYER_INTERNAL defined"
#endif

#include <winsock.h>

#include <chrono>

#include "Platform/posix/fault_points.h"
#include "Platform/posix/lock.h"

// The Windows Sockets numbering, taken before the POSIX headers define
// macros of the same names.
namespace winsock_layer {
constexpr int LAYER_AF_INET = AF_INET;
constexpr int LAYER_SOCK_STREAM = SOCK_STREAM;
constexpr int LAYER_IPPROTO_TCP = IPPROTO_TCP;
constexpr int LAYER_SOL_SOCKET = SOL_SOCKET;
constexpr int LAYER_SO_RCVTIMEO = SO_RCVTIMEO;
constexpr int LAYER_SO_SNDTIMEO = SO_SNDTIMEO;
}  // namespace winsock_layer

namespace winsock_layer {

// The Windows Sockets code for a POSIX errno value.
int error_from_errno(int posix_errno);
// The Windows Sockets code for a resolver (h_errno) value.
int error_from_resolver(int resolver_error, int posix_errno);

// Whether the socket layer has been started (WSAStartup without its WSACleanup).
bool layer_started();

// The whole milliseconds from NOW to DEADLINE, rounded up, and 0 once it has
// passed: a wait resumed late must not wait for ever (poll's -1).
int milliseconds_left(std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point now);

}  // namespace winsock_layer
