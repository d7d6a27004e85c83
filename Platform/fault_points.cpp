/*
 * Decides, in builds that define PLATFORM_FAULT_POINTS, whether the current call of a named
 * operation is to fail, from a list read once from the environment.
 */
#include "Platform/fault_points.h"

#ifdef PLATFORM_FAULT_POINTS

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace winsock_layer {

bool fault_point(const char *operation)
{
    static std::mutex mutex;
    static std::set<std::pair<std::string, int>> due;  // operation, which call
    static std::map<std::string, int> calls;
    static bool parsed = false;

    std::lock_guard<std::mutex> lock(mutex);
    if (!parsed) {
        parsed = true;
        const char *faults = std::getenv("PLATFORM_FAULTS");
        std::istringstream words(faults ? faults : "");
        for (std::string word; words >> word;) {
            std::size_t colon = word.find(':');
            if (colon != std::string::npos)
                due.emplace(word.substr(0, colon), std::atoi(word.c_str() + colon + 1));
        }
    }
    // The count rises whether or not a fault is due: with accept:2, the first accept looks up 1
    // and passes, the second finds 2.
    return due.count({operation, ++calls[operation]}) != 0;
}

}  // namespace winsock_layer

#endif  // PLATFORM_FAULT_POINTS
