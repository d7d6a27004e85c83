// What the layer's own sources share; never included by the programs.
#pragma once

#define PLATFORM_LAYER_INTERNAL
#include "Platform/fault_points.h"
#include <winsock.h>

#include <pthread.h>

namespace winsock_layer {

// Holds a POSIX mutex for a scope. The layer's locks are POSIX's own:
// nothing here may throw, as std::mutex may.
class Lock {
public:
    explicit Lock(pthread_mutex_t &mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~Lock() { pthread_mutex_unlock(&mutex_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    pthread_mutex_t &mutex_;
};

// The platform's code for a POSIX errno value.
int error_from_errno(int posix_errno);
// The platform's code for a resolver (h_errno) value.
int error_from_resolver(int resolver_error, int posix_errno);

// Whether the socket layer has been started (WSAStartup without its WSACleanup).
bool layer_started();

}  // namespace winsock_layer
