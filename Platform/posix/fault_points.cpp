#include "Platform/posix/fault_points.h"

#ifdef PLATFORM_FAULT_POINTS

#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace winsock_layer {

namespace {

// The leading decimal number of TEXT; 0, which names no call and no code,
// when there is none.
int number(const char *text)
{
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    return end == text || value < 0 || value > INT_MAX ? 0 : static_cast<int>(value);
}

}  // namespace

namespace {

std::mutex faults_mutex;
std::map<std::pair<std::string, int>, int> due;  // operation and which call: its code, or 0 for the usual
std::map<std::string, int> calls;
bool parsed = false;

// Under faults_mutex.
void parse(const char *faults)
{
    due.clear();
    calls.clear();
    // Set here, so that after an early set_faults the first fault_point does not replace its
    // faults with the environment's.
    parsed = true;
    std::istringstream words(faults != nullptr ? faults : "");
    for (std::string word; words >> word;) {
        std::size_t colon = word.find(':');
        if (colon == std::string::npos)
            continue;
        std::size_t second = word.find(':', colon + 1);
        int code = second == std::string::npos ? 0 : number(word.c_str() + second + 1);
        // For accept:3:10054, number stops at the second colon and gives 3, so the key accept, 3
        // gets 10054. A repeated key keeps its last code.
        due[{word.substr(0, colon), number(word.c_str() + colon + 1)}] = code;
    }
}

}  // namespace

int fault_point(const FaultPoint &point)
{
    std::lock_guard<std::mutex> lock(faults_mutex);
    if (!parsed)
        parse(std::getenv("PLATFORM_FAULTS"));
    auto fault = due.find({point.operation, ++calls[point.operation]});
    if (fault == due.end())
        return 0;
    return fault->second != 0 ? fault->second : point.usual_code;
}

void set_faults(const char *faults)
{
    std::lock_guard<std::mutex> lock(faults_mutex);
    parse(faults);
}

namespace {
std::atomic<Resolver> stand_in{nullptr};
}

void set_resolver(Resolver resolver) { stand_in = resolver; }

Resolver resolver() { return stand_in; }

bool lookups_without_addresses()
{
    // Read once, on the first call; a later change to the environment has no effect.
    static const bool asked = [] {
        const char *lookups = std::getenv("PLATFORM_LOOKUPS");
        return lookups != nullptr && std::string(lookups) == "no-addresses";
    }();
    return asked;
}

}  // namespace winsock_layer

#endif  // PLATFORM_FAULT_POINTS
