#include "Client/client.h"

#include <cstring>

void exchange_greetings(SOCKET s)
{
    send(s, CLIENT_GREETING, static_cast<int>(std::strlen(CLIENT_GREETING) + 1), 0);

    char answer[GREETING_BUFFER_SIZE];
    receive_greeting(s, answer);
    char shown[SHOWN_TEXT_SIZE];
    show_peer_text(answer, shown);
    print_message("server says %s\n", shown);
}
