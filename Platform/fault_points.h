// Fault points let a test build make one chosen call of an operation fail,
// e.g. PLATFORM_FAULTS="accept:2 CreateThread:1". Shipped builds compile
// them away and have no such switch.
#pragma once

namespace winsock_layer {

#ifdef PLATFORM_FAULT_POINTS
bool fault_point(const char *operation);
#else
inline bool fault_point(const char *) { return false; }
#endif

}  // namespace winsock_layer
