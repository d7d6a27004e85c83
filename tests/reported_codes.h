// What each call whose failure the programs report can answer through the
// POSIX layer: its Windows Sockets codes, and the Windows system codes of
// the two thread calls. The manual pages and the behaviour reference list
// exactly these, per program; errors_test holds them against the layer's
// errno mapping and against those documents. The layer itself never reads
// this table: it is what the tests expect of it.
#pragma once

#include <windows.h>

namespace winsock_layer {

enum ReportedBy { BY_CLIENT = 1, BY_SERVER = 2, BY_BOTH = 3 };

struct ReportedCall {
    const char *call;
    ReportedBy by;
    int codes[16];  // ends at the first 0
};

constexpr ReportedCall REPORTED_CALLS[] = {
    {"WSAStartup", BY_BOTH, {WSASYSNOTREADY}},
    // The Server reports a failed socket without its code.
    {"socket", BY_CLIENT, {WSAEACCES, WSAEINVAL, WSAEMFILE, WSAENOBUFS, WSANOTINITIALISED}},
    {"gethostbyname", BY_CLIENT,
     {WSAEINVAL, WSAENOBUFS, WSANOTINITIALISED, WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA}},
    {"gethostbyaddr", BY_BOTH,
     {WSAEINVAL, WSAENOBUFS, WSANOTINITIALISED, WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, WSANO_DATA}},
    {"connect", BY_CLIENT,
     {WSAEACCES, WSAEINVAL, WSAEWOULDBLOCK, WSAEADDRINUSE, WSAEADDRNOTAVAIL, WSAENETDOWN, WSAENETUNREACH,
      WSAECONNRESET, WSAETIMEDOUT, WSAECONNREFUSED, WSAEHOSTUNREACH, WSANOTINITIALISED}},
    {"bind", BY_SERVER, {WSAEACCES, WSAEADDRINUSE, WSAEADDRNOTAVAIL, WSANOTINITIALISED}},
    {"listen", BY_SERVER, {WSAEINVAL, WSAEADDRINUSE}},
    // The Server goes on past 10053, 10054 and 10057, a peer gone before it
    // was taken, and reports none of them.
    {"accept", BY_SERVER, {WSAEACCES, WSAEINVAL, WSAEMFILE, WSAENOBUFS}},
    {"CreateThread", BY_SERVER, {ERROR_NOT_ENOUGH_MEMORY}},
    {"GetExitCodeThread", BY_SERVER, {ERROR_INVALID_HANDLE}},
};

}  // namespace winsock_layer
