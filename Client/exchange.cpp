#include "Client/client.h"

#include <algorithm>
#include <cstring>

SOCKET connect_to(const char *host, u_short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        report_error("no more socket resources");
        return INVALID_SOCKET;
    }

    struct hostent *server_host = resolve_host(host);
    if (server_host == NULL) {
        report_error("cannot resolve hostname");
        closesocket(s);
        return INVALID_SOCKET;
    }

    struct sockaddr_in server = {};
    server.sin_family = AF_INET;
    // An IPv4 address is 4 bytes, whatever length the record claims.
    std::size_t address_length = server_host->h_length < 0 ? 0 : static_cast<std::size_t>(server_host->h_length);
    // Byte by byte: MinGW-w64's headers mark memcpy deprecated, which the
    // UCRT and cl.exe do not.
    std::copy_n(server_host->h_addr_list[0], std::min(address_length, sizeof server.sin_addr),
                reinterpret_cast<char *>(&server.sin_addr));
    server.sin_port = htons(port);

    // Windows refuses port 0 as no valid destination; Wine and Linux try it
    // and are refused. Checked here, once, so that every build answers as
    // Windows does.
    if (!port_given(&server) ||
        connect(s, reinterpret_cast<const struct sockaddr *>(&server), sizeof server) == SOCKET_ERROR) {
        report_error("cannot connect to server");
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void exchange_greetings(SOCKET s)
{
    send(s, CLIENT_GREETING, static_cast<int>(std::strlen(CLIENT_GREETING) + 1), 0);

    char answer[GREETING_BUFFER_SIZE];
    receive_greeting(s, answer);
    char shown[SHOWN_TEXT_SIZE];
    show_peer_text(answer, shown);
    print_message("server says %s\n", shown);
}
