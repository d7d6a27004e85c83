#include "Server/server.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Starts the connection thread that will own the client's socket; NULL, with
// the connection closed and the failure reported, when it cannot be started.
HANDLE start_client_thread(SOCKET client)
{
    DWORD thread_id;
    HANDLE thread = CreateThread(NULL, THREAD_STACK_SIZE, client_thread, reinterpret_cast<LPVOID>(client), 0,
                                 &thread_id);
    if (thread == NULL) {
        // The thread services and the sockets share one last-error slot, as
        // on the original platform, so the report carries CreateThread's code.
        report_error("Error: unable to start thread\n");
        closesocket(client);
    }
    return thread;
}

std::uint64_t exit_time(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(thread, &created, &exited, &kernel, &user);
    return static_cast<std::uint64_t>(exited.dwHighDateTime) << 32 | exited.dwLowDateTime;
}

// Waits until every thread of the table has ended; the table index of the
// one that ended last, or -1 when no thread was started.
int wait_for_threads(const HANDLE *threads, int count)
{
    HANDLE running[MAX_CLIENTS];
    int started = 0;
    for (int i = 0; i < count; i++) {
        if (threads[i] != NULL)
            running[started++] = threads[i];
    }
    if (started == 0)
        return -1;
    WaitForMultipleObjects(static_cast<DWORD>(started), running, TRUE, INFINITE);

    int last = -1;
    for (int i = 0; i < count; i++) {
        if (threads[i] != NULL && (last < 0 || exit_time(threads[i]) > exit_time(threads[last])))
            last = i;
    }
    return last;
}

}  // namespace

int serve_clients(SOCKET listener)
{
    HANDLE threads[MAX_CLIENTS] = {};  // by order of acceptance; NULL where no thread ran
    int accepted = 0;
    int status = 0;
    struct sockaddr_in peer;
    int peer_length = sizeof peer;

    while (accepted < MAX_CLIENTS) {
        SOCKET client = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
        if (client == INVALID_SOCKET) {
            report_error("Error: accept failed\n");
            status = 1;
            break;
        }
        std::printf("Accepted connection from client at %s\n", inet_ntoa(peer.sin_addr));
        threads[accepted] = start_client_thread(client);
        accepted++;
    }

    // Clients already accepted are served to the end, also after an accept
    // failure; only a complete run is reported.
    int last = wait_for_threads(threads, accepted);
    if (status == 0 && last >= 0)
        std::printf("Last thread to finish was thread #%d\n", last);
    for (int i = 0; i < accepted; i++) {
        if (threads[i] == NULL)
            continue;
        if (status == 0) {
            DWORD exit_code;
            GetExitCodeThread(threads[i], &exit_code);
            std::printf("Thread %d terminou: codigo=%d\n", i, static_cast<int>(exit_code));
        }
        CloseHandle(threads[i]);
    }
    return status;
}

DWORD WINAPI client_thread(LPVOID argument)
{
    SOCKET client = reinterpret_cast<SOCKET>(argument);
    char greeting[GREETING_BUFFER_SIZE];

    receive_greeting(client, greeting);
    // Exactly the greeting: its 12 bytes, then the end of the text.
    if (std::memcmp(greeting, CLIENT_GREETING, sizeof CLIENT_GREETING) == 0)
        send(client, SERVER_GREETING, static_cast<int>(std::strlen(SERVER_GREETING) + 1), 0);
    else
        std::printf("Application:  client not using expected protocol %.*s\n", GREETING_BUFFER_SIZE, greeting);

    closesocket(client);
    ExitThread(0);
}
