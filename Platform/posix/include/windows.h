// The thread services: threads with the interface and the observable
// behaviour of the Windows kernel's thread calls, built on POSIX threads.
#pragma once

#include <windef.h>
#include <winsock.h>

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef struct SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;  // only NULL is taken

constexpr DWORD INFINITE = 0xffffffff;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xffffffff;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

enum {
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
};

// Starts the thread at once. Every thread gets at least a 1 MiB stack, the
// reserve Windows grows a small initial stack into. A process
// holds at most MAXIMUM_WAIT_OBJECTS thread handles at a time.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id);
// Ends the calling thread at once, running no destructor on the way, as on
// Windows; nothing in between can catch it.
[[noreturn]] void ExitThread(DWORD exit_code);

// A handle outlives its thread until CloseHandle, so the exit code stays
// readable. Without wait-all, the result names the first ended handle. The
// Server waits without a time-out; timed waits stay for the tests that
// state what Windows' waits do.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
BOOL CloseHandle(HANDLE object);
