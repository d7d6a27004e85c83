// Fault points let a test build make one chosen call of an operation fail,
// with the operation's usual code or with one given: PLATFORM_FAULTS=
// "accept:2 CreateThread:1 accept:3:10054" fails the second accept with its
// usual code, the first thread start, and the third accept with 10054.
// Shipped builds compile them away and have no such switch.
#pragma once

#include <windows.h>

namespace winsock_layer {

struct FaultPoint {
    const char *operation;  // its name in PLATFORM_FAULTS
    int usual_code;
};

// Every call that a test build can fail, with its usual code.
constexpr FaultPoint STARTUP_FAULT = {"WSAStartup", WSASYSNOTREADY};
constexpr FaultPoint SOCKET_FAULT = {"socket", WSAEMFILE};
constexpr FaultPoint LISTEN_FAULT = {"listen", WSAENOBUFS};
constexpr FaultPoint ACCEPT_FAULT = {"accept", WSAEMFILE};
constexpr FaultPoint NAME_LOOKUP_FAULT = {"gethostbyname", WSAHOST_NOT_FOUND};
constexpr FaultPoint ADDRESS_LOOKUP_FAULT = {"gethostbyaddr", WSANO_DATA};
constexpr FaultPoint THREAD_START_FAULT = {"CreateThread", ERROR_NOT_ENOUGH_MEMORY};
constexpr FaultPoint EXIT_CODE_FAULT = {"GetExitCodeThread", ERROR_INVALID_HANDLE};

// 0 when this call of POINT's operation goes ahead; otherwise the code it
// fails with, its usual code unless the fault names another.
#ifdef PLATFORM_FAULT_POINTS
int fault_point(const FaultPoint &point);
#else
inline int fault_point(const FaultPoint &) { return 0; }
#endif

}  // namespace winsock_layer
