// Base types and calling conventions shared by the socket layer and the
// thread services, with the widths the programs were written for.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef int BOOL;
typedef void *LPVOID;
typedef void *HANDLE;
typedef DWORD *LPDWORD;
typedef std::size_t SIZE_T;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#define LOBYTE(w) ((BYTE)((w) & 0xff))

// One last-error slot per thread serves both the sockets and the thread
// services, so either kind of failure can be reported the same way.
DWORD GetLastError(void);
void SetLastError(DWORD code);
