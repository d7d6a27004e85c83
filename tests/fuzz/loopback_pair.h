// Connected pairs of sockets on 127.0.0.1, made through the layer: it has
// no socketpair.
#pragma once

#include <cstddef>
#include <string>

#include <winsock.h>

// Starts the layer and listens on 127.0.0.1 once; then a new connection:
// *NEAR connected, *FAR its accepted end. False when none can be made.
bool loopback_pair(SOCKET *near_end, SOCKET *far_end);

// Sends SIZE bytes of DATA on S; or, for none, closes S, a peer that goes
// without sending: then INVALID_SOCKET.
SOCKET send_or_close(SOCKET s, const unsigned char *data, std::size_t size);

// Everything S receives until its peer closes.
std::string receive_all(SOCKET s);
