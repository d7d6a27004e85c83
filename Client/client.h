// The greeting client.
#pragma once

#include "Common/net_support.h"

// On the connected socket S: sends the client greeting with its zero byte,
// receives the one answer and prints it, escaped, as "server says ...".
void exchange_greetings(SOCKET s);
