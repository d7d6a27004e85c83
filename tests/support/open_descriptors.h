// How many descriptors this process holds, for the checks that nothing is
// left open; -1 where the platform does not tell (on Windows sockets are no
// descriptors).
#pragma once

#ifndef _WIN32
#include <filesystem>
#endif

inline int open_descriptors()
{
#ifdef _WIN32
    return -1;
#else
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        count++;
    }
    return count;
#endif
}
