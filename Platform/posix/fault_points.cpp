#include "Platform/posix/fault_points.h"

#ifdef PLATFORM_FAULT_POINTS

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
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

// The errno values that fault words may name, by name.
constexpr std::pair<const char *, int> ERRNO_NAMES[] = {
    {"EACCES", EACCES},       {"EADDRINUSE", EADDRINUSE},     {"EADDRNOTAVAIL", EADDRNOTAVAIL},
    {"EAGAIN", EAGAIN},       {"EBADF", EBADF},               {"ECONNABORTED", ECONNABORTED},
    {"ECONNREFUSED", ECONNREFUSED}, {"ECONNRESET", ECONNRESET}, {"EHOSTDOWN", EHOSTDOWN},
    {"EHOSTUNREACH", EHOSTUNREACH}, {"EINTR", EINTR},         {"EINVAL", EINVAL},
    {"EMFILE", EMFILE},       {"ENAMETOOLONG", ENAMETOOLONG}, {"ENETDOWN", ENETDOWN},
    {"ENETUNREACH", ENETUNREACH}, {"ENFILE", ENFILE},         {"ENOBUFS", ENOBUFS},
    {"ENOMEM", ENOMEM},       {"ENONET", ENONET},             {"ENOPROTOOPT", ENOPROTOOPT},
    {"EOPNOTSUPP", EOPNOTSUPP}, {"EPERM", EPERM},             {"EPIPE", EPIPE},
    {"EPROTO", EPROTO},       {"ETIMEDOUT", ETIMEDOUT},       {"EWOULDBLOCK", EWOULDBLOCK},
};

// A fault's code: an errno name, or a number (a Windows code, or an errno
// value); 0, the call's usual code, for a name that is not in the table.
int code_of(const char *text)
{
    for (const auto &[name, value] : ERRNO_NAMES) {
        if (std::strcmp(text, name) == 0)
            return value;
    }
    return number(text);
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
    parsed = true;
    std::istringstream words(faults != nullptr ? faults : "");
    for (std::string word; words >> word;) {
        std::size_t colon = word.find(':');
        if (colon == std::string::npos)
            continue;
        std::size_t second = word.find(':', colon + 1);
        int code = second == std::string::npos ? 0 : code_of(word.c_str() + second + 1);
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
