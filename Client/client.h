// The greeting client.
#pragma once

#include "Common/net_support.h"

// A new socket connected to HOST, a name or a dotted address, at PORT; or
// INVALID_SOCKET once the failure is reported: "no more socket resources",
// "cannot resolve hostname" or "cannot connect to server".
SOCKET connect_to(const char *host, u_short port);

// On the connected socket S: sends the client greeting with its zero byte,
// receives the one answer and prints it, escaped, as "server says ...".
void exchange_greetings(SOCKET s);
