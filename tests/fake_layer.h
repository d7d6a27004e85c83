// A recording stand-in for the socket layer, for testing the shared support
// without a network; with fake_console.h, the console too. Its reset resets
// both.
#pragma once

#include <string>
#include <vector>

namespace fake_layer {

extern int startup_result;                // what WSAStartup gives back
extern int lookup_error;                  // 0: lookups find a record; else they fail with this code
extern std::vector<std::string> lookups;  // "address 1.2.3.4" or "name text", in order

// Every setsockopt and recv, as "setsockopt LEVEL NAME VALUE LENGTH" and
// "recv LENGTH FLAGS", in order.
extern std::vector<std::string> socket_calls;
extern std::string incoming;   // what recv delivers, at most the length asked
extern int receive_result;     // when not 0, recv fails with this code instead
extern char receive_seen_first;  // the first byte of the buffer when recv was called


void reset();

}  // namespace fake_layer
