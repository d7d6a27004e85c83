// The greeting server: serves MAX_CLIENTS connections, each on a thread of
// its own, then reports its threads and stops.
#pragma once

#include "Common/net_support.h"
#include <windows.h>

constexpr int DEFAULT_PORT = 9999;
constexpr int LISTEN_BACKLOG = 5;
constexpr int MAX_CLIENTS = 3;
constexpr SIZE_T THREAD_STACK_SIZE = 1000;
constexpr char SERVER_HOST_ADDRESS[] = "127.0.0.1";

// Accepts MAX_CLIENTS connections on the listening socket, serves each on a
// connection thread and prints the report; 0, or 1 after an accept failure
// (once the threads already started have ended) or when a thread's exit
// code could not be read. Closes the listener after
// the last accept, so later clients are refused at once.
int serve_clients(SOCKET listener);

// The routine of a connection thread; its argument is the accepted socket,
// which it owns and closes. Always ends its thread with exit code 0.
DWORD WINAPI client_thread(LPVOID argument);
