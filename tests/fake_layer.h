// A recording stand-in for the socket layer, for testing the shared support
// without a network.
#pragma once

#include <string>
#include <vector>

namespace fake_layer {

extern int startup_result;         // what WSAStartup gives back
extern int lookup_error;           // 0: lookups find a record; else they fail with this code
extern std::vector<std::string> lookups;  // "address 1.2.3.4" or "name text", in order

void reset();

}  // namespace fake_layer
