// One greeting exchange inside this process, through the project's code or
// through raw POSIX calls, so that the layer's own cost can be measured.
#pragma once

#include <cstdint>

// Start a greeting server on 127.0.0.1:PORT inside this process, serving
// until the process ends; false when it cannot listen.
bool layer_server_start(std::uint16_t port);
bool posix_server_start(std::uint16_t port);

// One whole client exchange with that server; true when it was answered.
bool layer_exchange_once(std::uint16_t port);
bool posix_exchange_once(std::uint16_t port);
