// The client's handling of whatever a server answers: it sends the greeting
// with its zero byte and prints exactly one line, the answer shown escaped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Client/client.h"
#include "fake_console.h"
#include "fuzz/loopback_pair.h"
#include "fuzz/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Room for what arrives beyond the client's buffer, in one send.
    if (size > 2 * GREETING_BUFFER_SIZE)
        size = 2 * GREETING_BUFFER_SIZE;
    SOCKET client, server;
    PROPERTY(loopback_pair(&client, &server), "a loopback connection");
    fake_console::reset();
    server = send_or_close(server, data, size);

    exchange_greetings(client);
    closesocket(client);
    if (server != INVALID_SOCKET) {
        PROPERTY(receive_all(server) == std::string("HELLO SERVER", sizeof "HELLO SERVER"),
                 "the client sends the greeting and nothing more");
        closesocket(server);
    }
    std::vector<std::string> printed = {"server says " + model::shown(data, size, GREETING_BUFFER_SIZE) + "\n"};
    PROPERTY(fake_console::writes == printed, "one line with what one receive delivered");
    return 0;
}
