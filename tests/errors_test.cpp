// The layer's numbering of POSIX failures, against the platform's own
// numbers written out: a wrong entry shows in every report line.
#include "Platform/posix/internal.h"
#include "reported_codes.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <vector>
#include <iterator>
#include <sstream>
#include <set>
#include <string>

#include <netdb.h>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace {

using winsock_layer::ReportedBy;
using winsock_layer::ReportedCall;
using winsock_layer::REPORTED_CALLS;
using winsock_layer::BY_CLIENT;
using winsock_layer::BY_SERVER;

struct Mapping {
    int posix;
    int platform;
};

class ErrnoMapping : public testing::TestWithParam<Mapping> {};

TEST_P(ErrnoMapping, GivesThePlatformsNumber)
{
    EXPECT_EQ(winsock_layer::error_from_errno(GetParam().posix), GetParam().platform);
}

// Several errnos may share one number: EACCES and EPERM give 10013, ECONNRESET and EPIPE 10054,
// ENOBUFS and ENOMEM 10055. An errno added to the mapping needs a pair here, or a fall through to
// 10022 goes unseen.
INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    testing::Values(Mapping{EINTR, 10004}, Mapping{EBADF, 10038}, Mapping{EACCES, 10013}, Mapping{EPERM, 10013},
                    Mapping{EFAULT, 10014}, Mapping{EINVAL, 10022}, Mapping{EMFILE, 10024}, Mapping{ENFILE, 10024},
                    Mapping{EAGAIN, 10035}, Mapping{EINPROGRESS, 10036}, Mapping{EALREADY, 10037},
                    Mapping{ENOTSOCK, 10038}, Mapping{EDESTADDRREQ, 10039}, Mapping{EMSGSIZE, 10040},
                    Mapping{EPROTOTYPE, 10041}, Mapping{ENOPROTOOPT, 10042}, Mapping{EPROTONOSUPPORT, 10043},
                    Mapping{ESOCKTNOSUPPORT, 10044}, Mapping{EOPNOTSUPP, 10045}, Mapping{EPFNOSUPPORT, 10046},
                    Mapping{EAFNOSUPPORT, 10047}, Mapping{EADDRINUSE, 10048}, Mapping{EADDRNOTAVAIL, 10049},
                    Mapping{ENETDOWN, 10050}, Mapping{ENETUNREACH, 10051}, Mapping{ENETRESET, 10052},
                    Mapping{ECONNABORTED, 10053}, Mapping{ECONNRESET, 10054}, Mapping{EPIPE, 10054},
                    Mapping{ENOBUFS, 10055}, Mapping{ENOMEM, 10055}, Mapping{EISCONN, 10056},
                    Mapping{ENOTCONN, 10057}, Mapping{ESHUTDOWN, 10058}, Mapping{ETOOMANYREFS, 10059},
                    Mapping{ETIMEDOUT, 10060}, Mapping{ECONNREFUSED, 10061}, Mapping{ELOOP, 10062},
                    Mapping{ENAMETOOLONG, 10063}, Mapping{EHOSTDOWN, 10064}, Mapping{EHOSTUNREACH, 10065},
                    // Anything else is an invalid argument.
                    Mapping{ENOENT, 10022}, Mapping{EIO, 10022}, Mapping{0, 10022}));

class ResolverMapping : public testing::TestWithParam<Mapping> {};

TEST_P(ResolverMapping, GivesThePlatformsNumber)
{
    // The second argument is the errno that counts when the resolver code is NETDB_INTERNAL; a
    // fixed ECONNREFUSED also shows that the other codes here ignore it. An unknown code such as
    // 12345 ends as 11003.
    EXPECT_EQ(winsock_layer::error_from_resolver(GetParam().posix, ECONNREFUSED), GetParam().platform);
}

INSTANTIATE_TEST_SUITE_P(Resolver, ResolverMapping,
                         testing::Values(Mapping{HOST_NOT_FOUND, 11001}, Mapping{TRY_AGAIN, 11002},
                                         Mapping{NO_RECOVERY, 11003}, Mapping{NO_DATA, 11004},
                                         Mapping{NETDB_INTERNAL, 10061},  // the errno's own number
                                         Mapping{12345, 11003}));

// The codes that the table says a call can answer.
std::set<int> codes_of(const ReportedCall &call)
{
    std::set<int> codes;
    // A 0 among the codes is no code but an empty place, and is left out.
    for (int code : call.codes) {
        if (code != 0)
            codes.insert(code);
    }
    return codes;
}

const ReportedCall &reported(const std::string &name)
{
    for (const ReportedCall &call : REPORTED_CALLS) {
        if (name == call.call)
            return call;
    }
    throw std::runtime_error("no such reported call: " + name);
}

// What Linux documents each call to fail with (its manual page), less what
// cannot happen to the programs' calls: a socket of the layer's own, valid
// addresses of the right family, a blocking socket used once. Each maps to
// a code that the table lists for the call.
struct DocumentedErrnos {
    const char *name;  // of the call
    std::vector<int> errnos;
};

class ReportedCodes : public testing::TestWithParam<DocumentedErrnos> {};

TEST_P(ReportedCodes, HoldWhatTheMappingGivesForEachDocumentedFailure)
{
    // The check goes one way: each errno's code must be in the table, but the table may hold codes
    // that no errno here gives. For "socket", ENOBUFS and ENOMEM both look for 10055.
    std::set<int> table = codes_of(reported(GetParam().name));
    for (int posix_errno : GetParam().errnos)
        EXPECT_EQ(table.count(winsock_layer::error_from_errno(posix_errno)), 1u) << GetParam().name << ": errno " << posix_errno;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReportedCodes,
    testing::Values(DocumentedErrnos{"socket", {EACCES, EINVAL, EMFILE, ENFILE, ENOBUFS, ENOMEM}},
                    DocumentedErrnos{"connect", {EACCES, EPERM, EADDRINUSE, EADDRNOTAVAIL, EAGAIN, ECONNREFUSED,
                                                 ENETUNREACH, ETIMEDOUT, EHOSTUNREACH, ENETDOWN, ECONNRESET, EINVAL}},
                    DocumentedErrnos{"bind", {EACCES, EADDRINUSE, EADDRNOTAVAIL}},
                    DocumentedErrnos{"listen", {EADDRINUSE}},
                    // ECONNABORTED, a peer gone before it was taken, the Server
                    // passes over without a word.
                    DocumentedErrnos{"accept", {EINVAL, EMFILE, ENFILE, ENOBUFS, ENOMEM, EPERM}},
                    // A lookup that fails inside the resolver gives its errno.
                    DocumentedErrnos{"gethostbyname", {ENOMEM, ENOENT}}),
    CaseName());

TEST(ReportedCodes, HoldWhatTheResolverMappingGives)
{
    std::set<int> table = codes_of(reported("gethostbyaddr"));
    // NETDB_INTERNAL is left out because its answer is the errno's number; for these four the 0
    // passed as errno has no effect.
    for (int resolver_error : {HOST_NOT_FOUND, TRY_AGAIN, NO_RECOVERY, NO_DATA})
        EXPECT_EQ(table.count(winsock_layer::error_from_resolver(resolver_error, 0)), 1u) << resolver_error;
}

// The codes each program can report, by the table.
std::set<int> codes_reported_by(ReportedBy program)
{
    std::set<int> codes;
    for (const ReportedCall &call : REPORTED_CALLS) {
        // by is a set of bits, so a call marked for both programs counts for each of them.
        if ((call.by & program) != 0) {
            // Kept in a variable because begin and end must come from the same set; two calls of
            // codes_of would give iterators into two different ones.
            std::set<int> more = codes_of(call);
            codes.insert(more.begin(), more.end());
        }
    }
    return codes;
}

std::string text_of(const std::string &path)
{
    std::ifstream file(std::string(SOURCE_DIR) + "/" + path);
    // EXPECT and not ASSERT, which needs a function that returns void. A file that does not open
    // gives an empty text.
    EXPECT_TRUE(file.is_open()) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The codes a manual page lists in its ERRORS section.
std::set<int> codes_in_page(const std::string &path)
{
    std::string page = text_of(path);
    auto start = page.find(".SH ERRORS");
    // The section runs to the next heading. If it is the last, end is npos and substr takes the
    // rest of the page; without an ERRORS heading, start is npos and the section is empty, so no
    // codes are found.
    auto end = page.find(".SH ", start + 1);
    std::string section = start == std::string::npos ? "" : page.substr(start, end - start);
    // Every number of its text that is a code: 6, 8, or 10000 to 11999.
    std::set<int> codes;
    for (std::size_t at = 0; at < section.size();) {
        // A number starts at a digit with no letter or digit before it: in "x86" the 8 follows a
        // letter and the 6 a digit, so neither counts.
        if (!std::isdigit(static_cast<unsigned char>(section[at])) ||
            (at > 0 && std::isalnum(static_cast<unsigned char>(section[at - 1])))) {
            at++;
            continue;
        }
        std::size_t digits_end = at;
        while (digits_end < section.size() && std::isdigit(static_cast<unsigned char>(section[digits_end])))
            digits_end++;
        // A lone 6 or 8 anywhere in the section counts as a code, so its prose must not use one
        // for something else. A run of digits too large for an int makes std::stoi throw.
        int number = std::stoi(section.substr(at, digits_end - at));
        if (number == 6 || number == 8 || (number >= 10000 && number <= 11999))
            codes.insert(number);
        at = digits_end;
    }
    return codes;
}

TEST(ReportedCodes, AreWhatEachManualPageLists)
{
    EXPECT_EQ(codes_in_page("man/Client.1.in"), codes_reported_by(BY_CLIENT));
    EXPECT_EQ(codes_in_page("man/Server.1.in"), codes_reported_by(BY_SERVER));
}

TEST(ReportedCodes, AreWhatTheBehaviourReferenceLists)
{
    // The rows "| N | meaning | Client, Server or both |".
    std::istringstream reference(text_of("docs/behaviour.md"));
    std::set<int> client, server;
    for (std::string line; std::getline(reference, line);) {
        auto last = line.rfind(" | ");
        // Headings, rules and prose are passed over here: a row needs a digit at index 2 and a
        // closing bar. The length test comes before that index is read.
        if (line.rfind("| ", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[2])) ||
            last == std::string::npos || line.back() != '|')
            continue;
        int code = std::stoi(line.substr(2));
        // The length drops the " |" at the end. In "| 6 | x | both |", 16 characters with last at
        // 7, the word starts at 10 and has 16 - 7 - 5 = 4 letters.
        std::string by = line.substr(last + 3, line.size() - last - 5);
        if (by == "Client" || by == "both")
            client.insert(code);
        // Not an else: a row with "both" goes into the two sets.
        if (by == "Server" || by == "both")
            server.insert(code);
    }
    EXPECT_EQ(client, codes_reported_by(BY_CLIENT));
    EXPECT_EQ(server, codes_reported_by(BY_SERVER));
}

// A bounded wait's time left: whole milliseconds rounded up, never below 0,
// so that a wait resumed after its deadline (a signal, or nothing to read
// after poll said there was) ends at once instead of waiting for ever.
struct TimeLeftCase {
    const char *name;
    std::chrono::microseconds until_deadline;
    int milliseconds;
};

class TimeLeft : public testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, IsWholeMillisecondsAndNeverBelowZero)
{
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(winsock_layer::milliseconds_left(now + GetParam().until_deadline, now), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Deadlines, TimeLeft,
    testing::Values(TimeLeftCase{"Ahead", std::chrono::microseconds(30000000), 30000},
                    TimeLeftCase{"PartOfAMillisecondAhead", std::chrono::microseconds(1500), 2},
                    TimeLeftCase{"Now", std::chrono::microseconds(0), 0},
                    TimeLeftCase{"JustPassed", std::chrono::microseconds(-1), 0},
                    TimeLeftCase{"LongPassed", std::chrono::microseconds(-5000000), 0}),
    CaseName());

}  // namespace
