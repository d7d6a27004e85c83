// Client: connects to a greeting server, sends the client greeting and
// prints the one answer.
#include "Client/client.h"

int main(int argc, char **argv)
{
    start_console_output();
    if (argc != 3) {
        print_message("Usage:\t client1 [hostname] [portno]");
        return 1;
    }
    const char *host = argv[1];
    u_short port = static_cast<u_short>(read_decimal(argv[2]));

    net_startup();

    SOCKET server_socket = connect_to(host, port);
    if (server_socket == INVALID_SOCKET)
        return 1;
    print_message("You are connected to the server\n");

    exchange_greetings(server_socket);

    closesocket(server_socket);
    WSACleanup();
    return exit_status(0);
}
