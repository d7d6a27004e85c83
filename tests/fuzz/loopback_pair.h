// Connected pairs of sockets on 127.0.0.1, made through the layer: it has
// no socketpair.
#pragma once

#include <string>

#include <winsock.h>

// Starts the layer and listens on 127.0.0.1 once; then a new connection:
// *NEAR connected, *FAR its accepted end. False when none can be made.
bool loopback_pair(SOCKET *near_end, SOCKET *far_end);

// Everything S receives until its peer closes.
std::string receive_all(SOCKET s);
