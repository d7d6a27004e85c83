// The same exchange on raw POSIX calls: sockets and one POSIX thread per
// connection.
#include "bench/exchange.h"
#include "support/ports.h"

#include <cstdint>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Serves one connection on its own thread. The descriptor arrives as a number packed into the
// pointer, so there is nothing to free, and this thread is the one that closes it.
void *serve_one(void *argument)
{
    int s = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    char greeting[4096];
    // recv may time out or deliver fewer than 13 bytes; the zeroes make the comparison below fail
    // cleanly instead of reading indeterminate stack bytes.
    std::memset(greeting, 0, sizeof greeting);
    timeval bound = {30, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    recv(s, greeting, sizeof greeting, 0);
    // 13 is the 12 letters plus the terminating zero, so a longer text that merely starts with the
    // greeting does not match.
    if (std::memcmp(greeting, "HELLO SERVER", 13) == 0)
        send(s, "HELLO CLIENT", 13, MSG_NOSIGNAL);
    close(s);
    return nullptr;
}

void *dispatch_forever(void *argument)
{
    int listener = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    for (;;) {
        sockaddr_in peer;
        socklen_t length = sizeof peer;
        int s = accept(listener, reinterpret_cast<sockaddr *>(&peer), &length);
        if (s < 0)
            return nullptr;
        pthread_attr_t settings;
        pthread_attr_init(&settings);
        // Nobody joins these threads, so each must release its own stack and bookkeeping when it
        // ends.
        pthread_attr_setdetachstate(&settings, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&settings, 1 << 20);
        pthread_t thread;
        // The descriptor goes by value: a pointer to s would refer to a variable that the next
        // turn of the loop reuses.
        pthread_create(&thread, &settings, serve_one, reinterpret_cast<void *>(static_cast<std::intptr_t>(s)));
        pthread_attr_destroy(&settings);
    }
}

}  // namespace

bool posix_server_start(std::uint16_t port)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int reuse = 1;
    // Has to come before bind, which otherwise can fail while connections of an earlier run linger
    // on the port.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local = loopback(port);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        listen(listener, 5) != 0)
        return false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, dispatch_forever, reinterpret_cast<void *>(static_cast<std::intptr_t>(listener))) != 0)
        return false;
    pthread_detach(thread);
    return true;
}

bool posix_exchange_once(std::uint16_t port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    in_addr_t address = inet_addr("127.0.0.1");
    // The reverse lookup is part of the exchange being timed; 4 is the length in bytes of an IPv4
    // address.
    hostent *host = gethostbyaddr(&address, 4, AF_INET);
    if (s < 0 || host == nullptr)
        return false;
    sockaddr_in server = loopback(port);
    // Both sides hold the address in network byte order, so the bytes are copied without
    // conversion.
    std::memcpy(&server.sin_addr, host->h_addr_list[0], 4);
    if (connect(s, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0)
        return false;
    send(s, "HELLO SERVER", 13, MSG_NOSIGNAL);
    char answer[4096];
    std::memset(answer, 0, sizeof answer);
    timeval bound = {30, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    recv(s, answer, sizeof answer, 0);
    close(s);
    return std::memcmp(answer, "HELLO CLIENT", 13) == 0;
}
