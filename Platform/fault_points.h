// Fault points let a test build make one chosen call of an operation fail,
// with the operation's usual code or with one given: PLATFORM_FAULTS=
// "accept:2 CreateThread:1 accept:3:10054" fails the second accept with its
// usual code, the first thread start, and the third accept with 10054.
// Shipped builds compile them away and have no such switch.
#pragma once

namespace winsock_layer {

// 0 when this call of OPERATION goes ahead; otherwise the code it fails
// with, USUAL_CODE unless the fault names another.
#ifdef PLATFORM_FAULT_POINTS
int fault_point(const char *operation, int usual_code);
#else
inline int fault_point(const char *, int) { return 0; }
#endif

}  // namespace winsock_layer
