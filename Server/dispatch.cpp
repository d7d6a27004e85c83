#include "Server/server.h"

#include <cstring>

namespace {

// A connection that its client reset or dropped before it was taken; the
// server goes on to the next one. Windows reports such a peer with 10054,
// Wine with 10057, POSIX with 10053.
bool gone_before_taken(int code)
{
    return code == WSAECONNRESET || code == WSAENOTCONN || code == WSAECONNABORTED;
}

SOCKET accept_client(SOCKET listener, struct sockaddr_in *peer, int *peer_length)
{
    for (;;) {
        SOCKET client = accept(listener, reinterpret_cast<struct sockaddr *>(peer), peer_length);
        if (client != INVALID_SOCKET || !gone_before_taken(WSAGetLastError()))
            return client;
    }
}

// Starts the connection thread that will own the client's socket; NULL, with
// the connection closed and the failure reported, when it cannot be started.
HANDLE start_client_thread(SOCKET client)
{
    DWORD thread_id;
    // The socket travels as the thread's argument, as the interface has it.
    auto argument = reinterpret_cast<LPVOID>(client);  // NOLINT(performance-no-int-to-ptr)
    HANDLE thread = CreateThread(NULL, THREAD_STACK_SIZE, client_thread, argument, 0, &thread_id);
    if (thread == NULL) {
        // The thread services and the sockets share one last-error slot, as
        // on Windows, so the report carries CreateThread's code.
        report_error("Error: unable to start thread\n");
        closesocket(client);
    }
    return thread;
}

// Waits until every thread of the table has ended; the table index of the
// one that ended last, or -1 when no thread was started. Each wait for any
// of the threads still running names one that has ended, so the order of
// ending comes from the waits themselves.
int wait_for_threads(const HANDLE *threads, int count)
{
    HANDLE running[MAX_CLIENTS];
    int index[MAX_CLIENTS];
    int left = 0;
    for (int i = 0; i < count; i++) {
        if (threads[i] != NULL) {
            running[left] = threads[i];
            index[left++] = i;
        }
    }
    int last = -1;
    while (left > 0) {
        DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(left), running, FALSE, INFINITE);
        // GCOVR_EXCL_START: the handles are the run's own, open and distinct,
        // so an endless wait for them fails only if the platform does.
        if (woken >= WAIT_OBJECT_0 + static_cast<DWORD>(left))
            return last;
        // GCOVR_EXCL_STOP
        int ended = static_cast<int>(woken - WAIT_OBJECT_0);
        last = index[ended];
        left--;
        for (int j = ended; j < left; j++) {
            running[j] = running[j + 1];
            index[j] = index[j + 1];
        }
    }
    return last;
}

}  // namespace

int serve_clients(SOCKET listener)
{
    HANDLE threads[MAX_CLIENTS] = {};  // by order of acceptance; NULL where no thread ran
    int accepted = 0;
    int status = 0;
    bool thread_failed = false;  // reported, and the run still reported in full
    struct sockaddr_in peer;
    int peer_length = sizeof peer;

    while (accepted < MAX_CLIENTS) {
        SOCKET client = accept_client(listener, &peer, &peer_length);
        if (client == INVALID_SOCKET) {
            report_error("Error: accept failed\n");
            status = 1;
            break;
        }
        // No later client is left waiting for an accept that never comes:
        // once the last is taken, the next are refused at once.
        if (accepted == MAX_CLIENTS - 1)
            closesocket(listener);
        print_message("Accepted connection from client at %s\n", inet_ntoa(peer.sin_addr));
        threads[accepted] = start_client_thread(client);
        thread_failed = thread_failed || threads[accepted] == NULL;
        accepted++;
    }

    // Clients already accepted are served to the end, also after an accept
    // failure; only a complete run is reported.
    int last = wait_for_threads(threads, accepted);
    if (status == 0 && last >= 0)
        print_message("Last thread to finish was thread #%d\n", last);
    bool report = status == 0;
    for (int i = 0; i < accepted; i++) {
        if (threads[i] == NULL)
            continue;
        if (report) {
            DWORD exit_code;
            if (GetExitCodeThread(threads[i], &exit_code)) {
                print_message("Thread %d terminou: codigo=%d\n", i, static_cast<int>(exit_code));
            } else {
                // Never a code it did not get; the thread services share
                // the sockets' last-error slot, as on Windows.
                report_error("Error: unable to get thread exit code\n");
                status = 1;
            }
        }
        CloseHandle(threads[i]);
    }
    // Every error line makes the status 1.
    return thread_failed ? 1 : status;
}

DWORD WINAPI client_thread(LPVOID argument)
{
    SOCKET client = reinterpret_cast<SOCKET>(argument);
    char greeting[GREETING_BUFFER_SIZE];

    receive_greeting(client, greeting);
    // Exactly the greeting: its 12 bytes, then the end of the text.
    if (std::memcmp(greeting, CLIENT_GREETING, sizeof CLIENT_GREETING) == 0) {
        send(client, SERVER_GREETING, static_cast<int>(std::strlen(SERVER_GREETING) + 1), 0);
    } else {
        char shown[SHOWN_TEXT_SIZE];
        show_peer_text(greeting, shown);
        print_message("Application:  client not using expected protocol %s\n", shown);
    }

    closesocket(client);
    ExitThread(0);
}
