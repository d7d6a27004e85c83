/*
 * Makes TCP connections whose two ends live in one process. The first call starts a listener that
 * is kept for the process's life and leaves its address in listening_at; every pair then connects
 * to that address and accepts from that listener. One thread can do both in turn because a
 * finished connection waits in the listen queue until it is accepted.
 */
#include "fuzz/loopback_pair.h"

#include <random>

namespace {

struct sockaddr_in listening_at = {};

// The layer offers no way to learn a port the kernel picked: walk a few
// below the ephemeral range, from a place that differs between processes.
SOCKET start_listening()
{
    WSADATA details;
    if (WSAStartup(MAKEWORD(1, 1), &details) != 0)
        return INVALID_SOCKET;
    listening_at.sin_family = AF_INET;
    listening_at.sin_addr.s_addr = inet_addr("127.0.0.1");
    // Starts from 22000 to 26999, so the last port tried is at most 27198, which fits a u_short.
    u_short first = static_cast<u_short>(22000 + std::random_device{}() % 5000);
    for (u_short port = first; port < first + 200; port++) {
        SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
        listening_at.sin_port = htons(port);
        if (bind(listener, reinterpret_cast<struct sockaddr *>(&listening_at), sizeof listening_at) == 0 &&
            listen(listener, 5) == 0)
            return listener;
        closesocket(listener);
    }
    return INVALID_SOCKET;
}

}  // namespace

bool loopback_pair(SOCKET *near_end, SOCKET *far_end)
{
    // A failed start is kept too: later calls return false without trying again.
    static SOCKET listener = start_listening();
    if (listener == INVALID_SOCKET)
        return false;
    *near_end = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(*near_end, reinterpret_cast<struct sockaddr *>(&listening_at), sizeof listening_at) != 0) {
        closesocket(*near_end);
        return false;
    }
    *far_end = accept(listener, nullptr, nullptr);
    return *far_end != INVALID_SOCKET;
}

SOCKET send_or_close(SOCKET s, const unsigned char *data, std::size_t size)
{
    if (size == 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    send(s, reinterpret_cast<const char *>(data), static_cast<int>(size), 0);
    return s;
}

std::string receive_all(SOCKET s)
{
    std::string bytes;
    char buffer[8192];
    // A receive error ends the loop as a close does, leaving the bytes gathered so far.
    for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}
