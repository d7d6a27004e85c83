// Client: connects to a greeting server, sends the client greeting and
// prints the one answer.
#include "Client/client.h"

#include <algorithm>
#include <cstring>

int main(int argc, char **argv)
{
    unbuffer_output();
    if (argc != 3) {
        print_message("Usage:\t client1 [hostname] [portno]");
        return 1;
    }
    const char *host = argv[1];
    u_short port = static_cast<u_short>(read_decimal(argv[2]));

    net_startup();

    SOCKET server_socket = socket(AF_INET, SOCK_STREAM, 0);
    if (server_socket == INVALID_SOCKET) {
        report_error("no more socket resources");
        return 1;
    }

    struct hostent *server_host = resolve_host(host);
    if (server_host == NULL) {
        report_error("cannot resolve hostname");
        return 1;
    }

    struct sockaddr_in server = {};
    server.sin_family = AF_INET;
    // An IPv4 address is 4 bytes, whatever length the record claims.
    std::size_t address_length = server_host->h_length < 0 ? 0 : static_cast<std::size_t>(server_host->h_length);
    std::memcpy(&server.sin_addr, server_host->h_addr_list[0], std::min(address_length, sizeof server.sin_addr));
    server.sin_port = htons(port);

    // Windows refuses port 0 as no valid destination; Wine and Linux try it
    // and are refused. Checked here, once, so that every build answers as
    // Windows does.
    if (!port_given(&server) ||
        connect(server_socket, reinterpret_cast<const struct sockaddr *>(&server), sizeof server) == SOCKET_ERROR) {
        report_error("cannot connect to server");
        return 1;
    }
    print_message("You are connected to the server\n");

    exchange_greetings(server_socket);

    closesocket(server_socket);
    WSACleanup();
    return exit_status(0);
}
