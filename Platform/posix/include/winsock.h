// The socket layer: blocking IPv4 TCP sockets with the interface and the
// observable behaviour of Windows Sockets 1.1, built on POSIX.
//
// Names that POSIX also uses (socket, bind, sockaddr_in, AF_INET...) live in
// namespace winsock_layer so that the layer's own sources, built with
// PLATFORM_LAYER_INTERNAL, can see both sets; everyone else gets them
// unqualified, as on Windows.
#pragma once

#include <windef.h>

namespace winsock_layer {

typedef std::uint8_t u_char;
typedef std::uint16_t u_short;
typedef std::uint32_t u_long;  // 32 bits, as the protocol's addresses are

typedef std::uintptr_t SOCKET;  // wide enough to travel as a thread argument

constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr u_long INADDR_ANY = 0x00000000;
constexpr u_long INADDR_NONE = 0xffffffff;

constexpr int SOL_SOCKET = 0xffff;
// The programs set only the receive bound; the send bound stays for the
// tests that state what a blocking send does under Windows' own option.
constexpr int SO_SNDTIMEO = 0x1005;  // DWORD milliseconds, 0 for none
constexpr int SO_RCVTIMEO = 0x1006;  // DWORD milliseconds, 0 for none

struct in_addr {
    u_long s_addr;  // network byte order
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;  // network byte order
    struct in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "the IPv4 socket address is 16 bytes");

// Host record; lives in per-thread storage until the next lookup on the
// same thread.
struct hostent {
    char *h_name;
    char **h_aliases;
    short h_addrtype;
    short h_length;
    char **h_addr_list;
};

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char *lpVendorInfo;
};
typedef WSADATA *LPWSADATA;

int WSAStartup(WORD version_requested, LPWSADATA data);
int WSACleanup(void);
int WSAGetLastError(void);
void WSASetLastError(int code);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const struct sockaddr *name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, struct sockaddr *addr, int *addrlen);
int connect(SOCKET s, const struct sockaddr *name, int namelen);
int send(SOCKET s, const char *buf, int len, int flags);
int recv(SOCKET s, char *buf, int len, int flags);
int setsockopt(SOCKET s, int level, int optname, const char *optval, int optlen);
int closesocket(SOCKET s);

struct hostent *gethostbyname(const char *name);
struct hostent *gethostbyaddr(const char *addr, int len, int type);
// The local host's own name; SOCKET_ERROR when NAMELEN bytes cannot hold it.
// The programs do not call it; it stays for the tests that state what
// Windows answers for the empty name, the local host's own.
int gethostname(char *name, int namelen);
u_long inet_addr(const char *cp);
char *inet_ntoa(struct in_addr in);

constexpr u_short htons(u_short value)
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_bswap16(value) : value;
}

constexpr u_long htonl(u_long value)
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_bswap32(value) : value;
}

}  // namespace winsock_layer

// Error codes, as Windows numbers them.
enum {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

#ifndef PLATFORM_LAYER_INTERNAL
using namespace winsock_layer;
#endif
