#include <windows.h>

#include "Platform/posix/internal.h"
#include "Platform/posix/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <ctime>
#include <iterator>

#include <pthread.h>

namespace {

// A thread's record lives in a fixed table, never on the heap: a start-up
// under tight memory fails as an operation, it does not throw.
struct Thread {
    bool handle_open = false;  // until CloseHandle
    bool running = false;      // until the routine has left
    unsigned generation = 0;   // tells a stale handle from the slot's new one
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    DWORD exit_code = STILL_ACTIVE;
    pthread_t posix_thread{};  // joined, or detached, when the handle closes
};

// POSIX's own, statically made and never destroyed: a process may end while
// its threads still run, as on Windows, and an ending thread still signals
// the condition.
pthread_mutex_t threads_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t thread_ended = PTHREAD_COND_INITIALIZER;
Thread threads[MAXIMUM_WAIT_OBJECTS];

// The reserve a thread's stack grows into on Windows; the pages are only
// committed when touched.
constexpr SIZE_T THREAD_STACK_RESERVE = 1 << 20;

HANDLE handle_of(std::size_t slot)
{
    // A handle is a small number as a pointer, as Windows' handles are.
    return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<std::uintptr_t>(threads[slot].generation) << 8 | (slot + 1));
}

// The record behind an open handle, or nullptr; under threads_mutex.
Thread *find(HANDLE handle)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    std::size_t slot = (value & 0xff) - 1;
    if (value == 0 || slot >= MAXIMUM_WAIT_OBJECTS || !threads[slot].handle_open || handle_of(slot) != handle)
        return nullptr;
    return &threads[slot];
}

// ExitThread jumps back here: unlike an exception, no frame of the thread
// routine can catch the jump or turn it into an abort.
thread_local std::jmp_buf *exit_point = nullptr;
thread_local DWORD exit_code_given = 0;

void *run(void *argument)
{
    Thread *thread = static_cast<Thread *>(argument);
    std::jmp_buf here;
    exit_point = &here;
    DWORD code;
    if (setjmp(here) == 0)  // NOLINT(cert-err52-cpp): ExitThread's way back, see above
        code = thread->start(thread->parameter);
    else
        code = exit_code_given;
    exit_point = nullptr;

    Lock lock(threads_mutex);
    thread->exit_code = code;
    thread->running = false;
    pthread_cond_broadcast(&thread_ended);
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id)
{
    if (attributes != nullptr || start == nullptr || creation_flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (int code = winsock_layer::fault_point(winsock_layer::THREAD_START_FAULT)) {
        SetLastError(static_cast<DWORD>(code));
        return nullptr;
    }

    Lock lock(threads_mutex);
    auto free_slot = std::find_if(std::begin(threads), std::end(threads),
                                  [](const Thread &t) { return !t.handle_open && !t.running; });
    if (free_slot == std::end(threads)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Thread *thread = &*free_slot;
    thread->generation++;
    thread->start = start;
    thread->parameter = parameter;
    thread->exit_code = STILL_ACTIVE;
    thread->running = true;
    thread->handle_open = true;

    pthread_attr_t settings;
    pthread_attr_init(&settings);
    pthread_attr_setstacksize(&settings, std::max({stack_size, THREAD_STACK_RESERVE, SIZE_T(PTHREAD_STACK_MIN)}));
    int result = winsock_layer::posix::pthread_create(&thread->posix_thread, &settings, run, thread);
    pthread_attr_destroy(&settings);
    if (result != 0) {
        thread->running = false;
        thread->handle_open = false;
        SetLastError(result == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = handle_of(static_cast<std::size_t>(thread - threads));
    if (thread_id != nullptr)
        *thread_id = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
    return handle;
}

void ExitThread(DWORD exit_code)
{
    if (exit_point == nullptr)  // a thread that CreateThread did not start
        pthread_exit(nullptr);
    exit_code_given = exit_code;
    std::longjmp(*exit_point, 1);  // NOLINT(cert-err52-cpp): no frame may catch it, unlike an exception
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Lock lock(threads_mutex);
    Thread *waited[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; i++) {
        waited[i] = find(handles[i]);
        if (waited[i] == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Windows refuses the same object twice in a wait for all.
        if (wait_all && std::find(waited, waited + i, waited[i]) != waited + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }
    auto ended = [](const Thread *thread) { return !thread->running; };
    auto done = [&] {
        return wait_all ? std::all_of(waited, waited + count, ended) : std::any_of(waited, waited + count, ended);
    };
    if (milliseconds == INFINITE) {
        while (!done())
            pthread_cond_wait(&thread_ended, &threads_mutex);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        long nanoseconds = deadline.tv_nsec + static_cast<long>(milliseconds % 1000) * 1000000L;
        deadline.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000L);
        deadline.tv_nsec = nanoseconds % 1000000000L;
        while (!done()) {
            if (pthread_cond_clockwait(&thread_ended, &threads_mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT &&
                !done())
                return WAIT_TIMEOUT;
        }
    }
    if (wait_all)
        return WAIT_OBJECT_0;
    return WAIT_OBJECT_0 + static_cast<DWORD>(std::find_if(waited, waited + count, ended) - waited);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code)
{
    if (int code = winsock_layer::fault_point(winsock_layer::EXIT_CODE_FAULT)) {
        SetLastError(static_cast<DWORD>(code));
        return FALSE;
    }
    Lock lock(threads_mutex);
    Thread *found = find(thread);
    if (found == nullptr || exit_code == nullptr) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = found->exit_code;
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    Lock lock(threads_mutex);
    Thread *found = find(object);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    found->handle_open = false;
    // An ended thread is joined: it has only its return left, and the
    // process may not end with its stack still held. One still running
    // frees its own on its way out.
    if (found->running)
        pthread_detach(found->posix_thread);
    else
        pthread_join(found->posix_thread, nullptr);
    return TRUE;
}
