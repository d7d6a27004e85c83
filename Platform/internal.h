// What the layer's own sources share; never included by the programs.
#pragma once

#define PLATFORM_LAYER_INTERNAL
#include "Platform/fault_points.h"
#include <winsock.h>

namespace winsock_layer {

// The platform's code for a POSIX errno value.
int error_from_errno(int posix_errno);
// The platform's code for a resolver (h_errno) value.
int error_from_resolver(int resolver_error, int posix_errno);

// Whether the socket layer has been started (WSAStartup without its WSACleanup).
bool layer_started();

}  // namespace winsock_layer
