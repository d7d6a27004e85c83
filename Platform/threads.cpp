/*
 * Thread calls built on detached POSIX threads. CreateThread fills a shared Thread record, passes
 * one reference to run() and keeps another in open_handles, so the record outlives whichever of
 * the thread and its handle goes first. Leaving the routine destroys the Ending in run(), which
 * stores the exit code and time under threads_mutex and wakes the waiters in
 * WaitForMultipleObjects. Handles are only keys into the map, and the same mutex guards the map,
 * the counters and the record fields that change after the start.
 */
#include "Platform/threads.h"

#include "Platform/fault_points.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <time.h>

namespace {

struct Thread {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    bool ended = false;
    // GetExitCodeThread hands this out as it stands, so a thread still running reads as
    // STILL_ACTIVE.
    DWORD exit_code = STILL_ACTIVE;
    std::uint64_t creation_time = 0;
    std::uint64_t exit_time = 0;
};

std::mutex threads_mutex;
std::condition_variable thread_ended;
std::map<std::uintptr_t, std::shared_ptr<Thread>> open_handles;
// Grows by 4 and is not wound back by CloseHandle, so a stale handle fails its lookup instead of
// naming a newer thread. Starting above 0 keeps NULL free to mean failure.
std::uintptr_t next_handle = 4;
std::uint64_t latest_exit_time = 0;

// The reserve a thread's stack grows into on the original platform; the
// pages are only committed when touched.
constexpr SIZE_T THREAD_STACK_RESERVE = 1 << 20;

std::uint64_t now_as_filetime()
{
    // Both terms count in units of 100 ns: 1.5 s after the start of 1970 adds 10000000 + 5000000
    // to this offset.
    constexpr std::uint64_t FROM_1601_TO_1970 = 116444736000000000ULL;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return FROM_1601_TO_1970 + static_cast<std::uint64_t>(now.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

FILETIME filetime(std::uint64_t value)
{
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Marks the thread ended when it leaves its routine, by returning or
// through ExitThread.
struct Ending {
    std::shared_ptr<Thread> thread;
    DWORD exit_code = 0;
    ~Ending()
    {
        std::lock_guard<std::mutex> lock(threads_mutex);
        thread->ended = true;
        thread->exit_code = exit_code;
        // Distinct, increasing exit times make the order of ending readable.
        latest_exit_time = std::max(now_as_filetime(), latest_exit_time + 1);
        // If the latest exit time is 1000 and the clock reads 990, this thread gets 1001.
        thread->exit_time = latest_exit_time;
        // Waiters for different threads share this one condition variable, so waking a single one
        // could pick a waiter whose own condition still fails.
        thread_ended.notify_all();
    }
};
// Points into the stack frame of run(); null tells ExitThread that the calling thread has no
// record here.
thread_local Ending *current_thread = nullptr;

// Thrown by ExitThread to unwind its thread back to run(). pthread_exit
// would unwind through the shared libgcc_s, which does not mix with the
// unwinder that the programs link statically.
struct ThreadExit {};

void *run(void *argument)
{
    std::unique_ptr<std::shared_ptr<Thread>> handed(static_cast<std::shared_ptr<Thread> *>(argument));
    Ending ending{std::move(*handed)};
    handed.reset();
    current_thread = &ending;
    try {
        // A routine that leaves through ExitThread skips this assignment, and the code ExitThread
        // stored stands.
        ending.exit_code = ending.thread->start(ending.thread->parameter);
    } catch (const ThreadExit &) {
    }
    return nullptr;
}

// The caller must hold threads_mutex. The returned reference keeps the record alive even if the
// handle is closed afterwards.
std::shared_ptr<Thread> find(HANDLE handle)
{
    auto entry = open_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return entry == open_handles.end() ? nullptr : entry->second;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id)
{
    if (attributes != nullptr || start == nullptr || creation_flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (winsock_layer::fault_point("CreateThread")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    thread->start = start;
    thread->parameter = parameter;
    thread->creation_time = now_as_filetime();

    pthread_attr_t settings;
    pthread_attr_init(&settings);
    pthread_attr_setdetachstate(&settings, PTHREAD_CREATE_DETACHED);
    // The request can only raise the size: 1000 bytes still gives the 1048576 of the reserve.
    pthread_attr_setstacksize(&settings, std::max({stack_size, THREAD_STACK_RESERVE, SIZE_T(PTHREAD_STACK_MIN)}));
    // pthread_create carries only a raw pointer, so the reference travels in a heap copy. run()
    // frees it once the thread starts; the failure branch below frees it otherwise.
    auto *handed = new std::shared_ptr<Thread>(thread);
    pthread_t posix_thread;
    int result = pthread_create(&posix_thread, &settings, run, handed);
    pthread_attr_destroy(&settings);
    if (result != 0) {
        delete handed;
        SetLastError(result == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    // The thread may already have ended by now; its record keeps that, so a later wait returns at
    // once.
    std::lock_guard<std::mutex> lock(threads_mutex);
    std::uintptr_t handle = next_handle;
    next_handle += 4;
    open_handles[handle] = thread;
    if (thread_id != nullptr)
        *thread_id = static_cast<DWORD>(handle);
    return reinterpret_cast<HANDLE>(handle);
}

void ExitThread(DWORD exit_code)
{
    if (current_thread == nullptr)  // a thread that CreateThread did not start
        pthread_exit(nullptr);
    // No lock is needed: the Ending belongs to this thread, and its destructor copies the code
    // into the shared record under the mutex.
    current_thread->exit_code = exit_code;
    // Destructors in the routine's frames run on the way to run(); a catch-all handler there that
    // does not rethrow would stop the exit.
    throw ThreadExit{};
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(threads_mutex);
    // Own references, so that a CloseHandle during the wait cannot free a record the predicate
    // still reads.
    std::shared_ptr<Thread> waited[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; i++) {
        waited[i] = find(handles[i]);
        if (waited[i] == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    auto ended = [&](const std::shared_ptr<Thread> &thread) { return thread->ended; };
    auto done = [&] {
        return wait_all ? std::all_of(waited, waited + count, ended) : std::any_of(waited, waited + count, ended);
    };
    if (milliseconds == INFINITE)
        thread_ended.wait(lock, done);
    else if (!thread_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), done))
        return WAIT_TIMEOUT;
    if (wait_all)
        return WAIT_OBJECT_0;
    // The lowest ended index wins: if threads 1 and 2 of three have ended, the result is
    // WAIT_OBJECT_0 + 1. An ended thread stays ended, so a caller collecting them one by one must
    // drop each from its next call.
    return WAIT_OBJECT_0 + static_cast<DWORD>(std::find_if(waited, waited + count, ended) - waited);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code)
{
    std::lock_guard<std::mutex> lock(threads_mutex);
    std::shared_ptr<Thread> found = find(thread);
    if (found == nullptr || exit_code == nullptr) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = found->exit_code;
    return TRUE;
}

// CPU times are not kept: both are reported as zero.
BOOL GetThreadTimes(HANDLE thread, LPFILETIME creation_time, LPFILETIME exit_time, LPFILETIME kernel_time,
                    LPFILETIME user_time)
{
    std::lock_guard<std::mutex> lock(threads_mutex);
    std::shared_ptr<Thread> found = find(thread);
    if (found == nullptr || !creation_time || !exit_time || !kernel_time || !user_time) {
        SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *creation_time = filetime(found->creation_time);
    *exit_time = filetime(found->exit_time);
    *kernel_time = filetime(0);
    *user_time = filetime(0);
    return TRUE;
}

BOOL CloseHandle(HANDLE object)
{
    // Drops only the map's reference; a running thread carries on, and its end is still recorded.
    std::lock_guard<std::mutex> lock(threads_mutex);
    if (open_handles.erase(reinterpret_cast<std::uintptr_t>(object)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
