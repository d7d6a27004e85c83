// Every call of the system that the layer makes, in one table: each entry
// is named after its call, every call site goes through it, and the test
// build's fault points are here, not at the call sites. A call whose point
// is due is not made: it gives its failure result with errno set to the
// point's code (PLATFORM_FAULTS "posix.NAME:CALL[:ERRNO]", fault_points.h).
// connect's fault alone comes after its call, and only after one that
// succeeded, as a signal that interrupts it does. Shipped builds call the
// system straight through.
#pragma once

// First: the Windows Sockets names, before the POSIX headers define macros
// of the same names.
#include "Platform/posix/internal.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace winsock_layer::posix {

inline int socket(int domain, int type, int protocol)
{
    return system_fault(POSIX_SOCKET) ? -1 : ::socket(domain, type, protocol);
}

// fcntl with an int argument (F_DUPFD_CLOEXEC).
inline int fcntl(int fd, int command, int argument)
{
    return system_fault(POSIX_MOVE) ? -1 : ::fcntl(fd, command, argument);
}

inline int setsockopt(int fd, int level, int name, const void *value, socklen_t length)
{
    return system_fault(POSIX_OPTION) ? -1 : ::setsockopt(fd, level, name, value, length);
}

inline int getsockopt(int fd, int level, int name, void *value, socklen_t *length)
{
    return system_fault(POSIX_OPTION_READ) ? -1 : ::getsockopt(fd, level, name, value, length);
}

inline int getsockname(int fd, ::sockaddr *address, socklen_t *length)
{
    return system_fault(POSIX_LOCAL_NAME) ? -1 : ::getsockname(fd, address, length);
}

inline int bind(int fd, const ::sockaddr *address, socklen_t length)
{
    return system_fault(POSIX_BIND) ? -1 : ::bind(fd, address, length);
}

inline int listen(int fd, int backlog) { return system_fault(POSIX_LISTEN) ? -1 : ::listen(fd, backlog); }

inline int accept4(int fd, ::sockaddr *address, socklen_t *length, int flags)
{
    return system_fault(POSIX_ACCEPT) ? -1 : ::accept4(fd, address, length, flags);
}

inline int connect(int fd, const ::sockaddr *address, socklen_t length)
{
    int result = ::connect(fd, address, length);
    return result == 0 && system_fault(POSIX_CONNECT) ? -1 : result;
}

inline int poll(::pollfd *fds, nfds_t count, int timeout_ms)
{
    return system_fault(POSIX_POLL) ? -1 : ::poll(fds, count, timeout_ms);
}

inline ssize_t send(int fd, const void *buffer, size_t length, int flags)
{
    return system_fault(POSIX_SEND) ? -1 : ::send(fd, buffer, length, flags);
}

inline ssize_t recv(int fd, void *buffer, size_t length, int flags)
{
    return system_fault(POSIX_RECEIVE) ? -1 : ::recv(fd, buffer, length, flags);
}

inline ssize_t write(int fd, const void *buffer, size_t length)
{
    return system_fault(POSIX_WRITE) ? -1 : ::write(fd, buffer, length);
}

// Neither fails on request: the layer cannot do otherwise after either.
inline int shutdown(int fd, int how) { return ::shutdown(fd, how); }
inline int close(int fd) { return ::close(fd); }

inline int gethostname(char *name, size_t length)
{
    return system_fault(POSIX_HOST_NAME) ? -1 : ::gethostname(name, length);
}

inline void *realloc(void *block, size_t size)
{
    return system_fault(POSIX_REALLOC) ? nullptr : std::realloc(block, size);
}

// Its failure is its result, as POSIX's is.
inline int pthread_create(pthread_t *thread, const pthread_attr_t *settings, void *(*start)(void *), void *argument)
{
    return system_fault(POSIX_THREAD) ? errno : ::pthread_create(thread, settings, start, argument);
}

}  // namespace winsock_layer::posix
