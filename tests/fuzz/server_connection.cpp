// The server's connection routine fed arbitrary bytes by a client: it
// answers exactly when they are the greeting, and otherwise prints exactly
// the complaint line with the text shown escaped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Server/server.h"
#include "fake_console.h"
#include "fuzz/loopback_pair.h"
#include "fuzz/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // What one receive can take; more would wait for a later one.
    if (size > GREETING_BUFFER_SIZE)
        size = GREETING_BUFFER_SIZE;
    SOCKET client, accepted;
    PROPERTY(loopback_pair(&client, &accepted), "a loopback connection");
    fake_console::reset();
    client = send_or_close(client, data, size);

    // The routine ends its thread with ExitThread: run it on one.
    DWORD id;
    HANDLE thread = CreateThread(NULL, 0, client_thread, reinterpret_cast<LPVOID>(accepted), 0, &id);
    PROPERTY(thread != NULL, "the connection thread starts");
    PROPERTY(WaitForMultipleObjects(1, &thread, TRUE, INFINITE) == WAIT_OBJECT_0, "the connection thread ends");
    DWORD code = STILL_ACTIVE;
    PROPERTY(GetExitCodeThread(thread, &code) && code == 0, "the thread ends with code 0");
    CloseHandle(thread);
    std::string answer;
    if (client != INVALID_SOCKET) {
        answer = receive_all(client);
        closesocket(client);
    }

    // The greeting, its zero byte included: the bytes received, then the
    // buffer's zeros, start with it.
    static const std::uint8_t greeting[] = "HELLO SERVER";
    std::uint8_t received[sizeof greeting] = {};
    std::memcpy(received, data, size < sizeof received ? size : sizeof received);
    bool is_greeting = std::memcmp(received, greeting, sizeof greeting) == 0;
    if (is_greeting) {
        PROPERTY(answer == std::string("HELLO CLIENT", sizeof "HELLO CLIENT"), "the greeting is answered");
        PROPERTY(fake_console::writes.empty(), "an answered greeting prints nothing");
    } else {
        PROPERTY(answer.empty(), "anything but the greeting gets no answer");
        std::vector<std::string> complaint = {"Application:  client not using expected protocol " +
                                              model::shown(data, size) + "\n"};
        PROPERTY(fake_console::writes == complaint, "anything but the greeting is one complaint line");
    }
    return 0;
}
