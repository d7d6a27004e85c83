// Holds a POSIX mutex for a scope. The POSIX side's locks are POSIX's own:
// nothing here may throw, as std::mutex may.
#pragma once

#include <pthread.h>

class Lock {
public:
    explicit Lock(pthread_mutex_t &mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~Lock() { pthread_mutex_unlock(&mutex_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    pthread_mutex_t &mutex_;
};
