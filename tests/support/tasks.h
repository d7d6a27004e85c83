// A program's threads as the kernel lists them in /proc, so that a test can
// wait for what a thread did instead of for a while.
#pragma once

#include <sys/types.h>

// How many threads PID has now.
int thread_count(pid_t pid);

// PID's first thread: whether it sleeps now, and how many times it has gone
// to sleep of its own accord (blocked in a call) so far.
struct SleepRecord {
    bool sleeping = false;
    long sleeps = -1;
};
SleepRecord main_thread_sleeps(pid_t pid);
