// Server: listens on its port and serves three greeting connections.
#include "Server/server.h"

int main(int argc, char **argv)
{
    start_console_output();
    u_short port = DEFAULT_PORT;
    if (argc >= 2)
        port = static_cast<u_short>(read_decimal(argv[1]));

    net_startup();

    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener == INVALID_SOCKET) {
        print_message("Error: out of socket resources\n");
        return 1;
    }

    if (resolve_host(SERVER_HOST_ADDRESS) == NULL) {
        report_error("cannot resolve hostname");
        return 1;
    }

    struct sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);

    // Port 0 is refused, the server's own decision: the system would pick a
    // port that no client can know.
    if (!port_given(&local) ||
        bind(listener, reinterpret_cast<const struct sockaddr *>(&local), sizeof local) == SOCKET_ERROR) {
        report_error("Error: unable to bind socket\n");
        return 1;
    }
    if (listen(listener, LISTEN_BACKLOG) == SOCKET_ERROR) {
        report_error("Error: listen failed\n");
        return 1;
    }

    int status = serve_clients(listener);

    print_message("Server is down\n");
    WSACleanup();
    return exit_status(status);
}
