// The exchange through the project's code: the Client's connect and the
// Server's connection threads, on the layer. The Server's own dispatch ends
// after three clients, so connections are handed out here without end.
#include "bench/exchange.h"
#include "Client/client.h"
#include "Server/server.h"

#include <cstring>

namespace {

// Hands every connection to a connection thread, like serve_clients
// without its limit of three.
DWORD WINAPI dispatch_forever(LPVOID argument)
{
    SOCKET listener = reinterpret_cast<SOCKET>(argument);
    for (;;) {
        struct sockaddr_in peer;
        int peer_length = sizeof peer;
        SOCKET client = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
        if (client == INVALID_SOCKET)
            return 1;
        HANDLE thread = CreateThread(NULL, THREAD_STACK_SIZE, client_thread, reinterpret_cast<LPVOID>(client), 0, NULL);
        CloseHandle(thread);
    }
}

struct sockaddr_in loopback(std::uint16_t port)
{
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return address;
}

}  // namespace

bool layer_server_start(std::uint16_t port)
{
    net_startup();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in local = loopback(port);
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<struct sockaddr *>(&local), sizeof local) == SOCKET_ERROR ||
        listen(listener, LISTEN_BACKLOG) == SOCKET_ERROR)
        return false;
    HANDLE dispatcher = CreateThread(NULL, 0, dispatch_forever, reinterpret_cast<LPVOID>(listener), 0, NULL);
    CloseHandle(dispatcher);
    return dispatcher != NULL;
}

bool layer_exchange_once(std::uint16_t port)
{
    SOCKET s = connect_to("127.0.0.1", port);
    if (s == INVALID_SOCKET)
        return false;
    // The Client's exchange without its printing, which would fill the
    // figures' output.
    send(s, CLIENT_GREETING, static_cast<int>(std::strlen(CLIENT_GREETING) + 1), 0);
    char answer[GREETING_BUFFER_SIZE];
    receive_greeting(s, answer);
    closesocket(s);
    return std::memcmp(answer, SERVER_GREETING, sizeof SERVER_GREETING) == 0;
}
