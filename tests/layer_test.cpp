// The layer's own promises that the programs rely on but cannot show alone.
#include <winsock.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/open_descriptors.h"

namespace {

// A plain TEST rather than one on the SocketLayer fixture, whose SetUp would already have started
// the layer: the first check needs a process in which it is not started. It therefore also counts
// on earlier tests having paired their starts with clean-ups.
TEST(SocketLayerStartup, RefusesSocketsUntilStartedAndReleasesThemOnCleanup)
{
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    // Read straight after the refused call, since a later call on this thread may replace the
    // code.
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA details;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    EXPECT_EQ(details.wVersion, MAKEWORD(1, 1));
    // Left open on purpose, so that the clean-up is what has to release it.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(WSACleanup(), 0);

    // Started again so that the close below is judged by its handle. Without this start the answer
    // would be WSANOTINITIALISED, as in the CloseAfterCleanup row further down, and would show
    // nothing about the socket.
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);  // already released by the clean-up
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSACleanup();
}

// What WSAStartup answers, as the Windows Sockets documentation gives it for
// a layer of versions 1.0 and 1.1. The rows that depend on the highest
// version run here only: Windows itself offers up to 2.2, and grants that.
struct StartupCase {
    const char *name;
    // MAKEWORD puts the major version into the low byte and the minor into the high one, so
    // version 0.9 is 0x0900 and 1.1 is 0x0101. Compared as plain numbers the words would not order
    // the versions.
    WORD requested;
    int result;
    // The row that expects a refusal has 0 here, which is not compared: the test returns before it
    // looks at the granted version.
    WORD granted;  // wVersion, on success
    bool depends_on_highest;
};

// Not derived from SocketLayer, because the test makes the one WSAStartup call itself and a start
// by the fixture would come before it.
class SocketLayerStartupVersion : public testing::TestWithParam<StartupCase> {};

TEST_P(SocketLayerStartupVersion, AnswersAsDocumented)
{
    const StartupCase &row = GetParam();
#ifdef _WIN32
    // GTEST_SKIP returns from the test body, so a skipped row makes no start that would need a
    // clean-up.
    if (row.depends_on_highest)
        GTEST_SKIP() << "Windows offers versions up to 2.2";
#endif
    WSADATA details;
    int result = WSAStartup(row.requested, &details);
    EXPECT_EQ(result, row.result);
    // A refused start counts for nothing, so this path leaves without WSACleanup; a clean-up here
    // would have no start to match.
    if (result != 0)
        return;
    EXPECT_EQ(details.wVersion, row.granted);
#ifndef _WIN32
    // The highest version the layer has does not depend on the one asked for: the request for 1.0
    // is granted 1.0 and still reports 1.1 here.
    EXPECT_EQ(details.wHighVersion, MAKEWORD(1, 1));
#endif
    WSACleanup();
}

// A request above 1.1 is not refused but answered with 1.1, so 2.2 and 3.0 both succeed, and the
// caller learns from wVersion what it got. A request below 1.0 fails, as there is nothing lower to
// grant.
INSTANTIATE_TEST_SUITE_P(
    Versions, SocketLayerStartupVersion,
    testing::Values(StartupCase{"Below1", MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0, false},
                    StartupCase{"Version1_0", MAKEWORD(1, 0), 0, MAKEWORD(1, 0), false},
                    StartupCase{"Version1_1", MAKEWORD(1, 1), 0, MAKEWORD(1, 1), false},
                    StartupCase{"Version2_2", MAKEWORD(2, 2), 0, MAKEWORD(1, 1), true},
                    StartupCase{"Version3_0", MAKEWORD(3, 0), 0, MAKEWORD(1, 1), true}), CaseName());

// Compares the number of open descriptors before and after, first for sockets made one after
// another, then for sockets made while the clean-up is under way. A negative count at the start
// turns the comparisons off.
TEST(SocketLayerStartup, CleanupClosesEverySocketAlsoWhileAnotherThreadCreatesThem)
{
    const int before = open_descriptors();
    WSADATA details;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    // The handles are dropped at once, so nothing but the clean-up can close these three sockets.
    for (int i = 0; i < 3; i++)
        ASSERT_NE(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    ASSERT_EQ(WSACleanup(), 0);
    if (before >= 0) {
        EXPECT_EQ(open_descriptors(), before) << "the clean-up left sockets open";
    }

    // Many rounds, because the overlap is a matter of timing. A socket that escapes in one round
    // stays open and still shows in the single count after the loop.
    for (int round = 0; round < 200; round++) {
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
        std::atomic<bool> started{false}, stop{false};
        // Results are ignored: once the layer is cleaned up the calls simply fail, and the loop
        // goes on asking until told to stop.
        std::thread creator([&] {
            while (!stop) {
                socket(AF_INET, SOCK_STREAM, 0);
                started = true;
            }
        });
        // Holds the clean-up back until at least one socket call has returned, so that the
        // creating thread is known to be running when it begins.
        while (!started)
            std::this_thread::yield();
        // Moves the clean-up to a different point of the creating loop. The product is taken from
        // left to right: round 0 pauses for 0 microseconds, round 49 for 49 * 7 = 343, and round
        // 50 starts again at 0, so each pause is tried four times.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 50 * 7));
        WSACleanup();
        // Set after the clean-up has returned, so that sockets are being asked for during the
        // whole of it. The join then comes before the two flags go out of scope, as the thread
        // holds references to them.
        stop = true;
        creator.join();
    }
    if (before >= 0) {
        EXPECT_EQ(open_descriptors(), before) << "a socket created during the clean-up outlived it";
    }
}

TEST_F(SocketLayer, KeepsTheLastErrorPerThread)
{
    // No other call may run on this thread between setting and reading its
    // code: any successful platform call may reset it.
    std::atomic<bool> go{false}, done{false};
    // A plain int is enough: the other thread writes it before it ends, and this thread reads it
    // after the join.
    int others_code = 0;
    std::thread other([&] {
        // Waits for this thread to have set its own code first; otherwise the failing close could
        // come before it and prove nothing.
        while (!go)
            std::this_thread::yield();
        closesocket(INVALID_SOCKET);
        others_code = WSAGetLastError();
        done = true;
    });
    WSASetLastError(WSAECONNREFUSED);
    go = true;
    // An empty loop where the other thread yields: yielding is a platform call, which must not
    // happen between setting the code and reading it.
    while (!done)
        ;
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // The join waits until after the check for the same reason, being a platform call itself.
    other.join();
    EXPECT_EQ(others_code, WSAENOTSOCK);
}

TEST_F(SocketLayer, ConvertsDottedAddresses)
{
    // The address in network order as it lies in memory. Comparing bytes instead of a number makes
    // the check independent of the machine's byte order.
    u_char expected[4] = {192, 0, 2, 33};
    auto converted = inet_addr("192.0.2.33");
    EXPECT_EQ(std::memcmp(&converted, expected, 4), 0);
    // A host name that begins with a digit must not pass for an address because its start reads as
    // a number; callers that choose between the two lookups by this result depend on it.
    EXPECT_EQ(inet_addr("3com.example"), INADDR_NONE);
    EXPECT_EQ(inet_addr(""), INADDR_NONE);

    struct in_addr in;
    in.s_addr = converted;
    EXPECT_STREQ(inet_ntoa(in), "192.0.2.33");
    // 18 is 0x12 and 52 is 0x34, so the address ends in the bytes 12 34. Read as a little-endian
    // number it is 0x34120000, and its upper half 0x3412 is what htons makes of 0x1234 there.
    EXPECT_EQ(htons(0x1234), inet_addr("0.0.18.52") >> 16);
}

TEST_F(SocketLayer, FindsTheLoopbackRecordByAddress)
{
    // The lookup takes the address as raw bytes in network order, which is the form inet_addr
    // gives, and not as text.
    auto loopback_address = inet_addr("127.0.0.1");
    struct hostent *record = gethostbyaddr(reinterpret_cast<const char *>(&loopback_address), 4, AF_INET);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->h_addrtype, AF_INET);
    EXPECT_EQ(record->h_length, 4);
    EXPECT_EQ(std::memcmp(record->h_addr_list[0], &loopback_address, 4), 0);
}

// Lookups of records far larger than 8 KiB, run only with the private
// /etc/hosts of tests/private_hosts.sh. A record is as large as its names
// and addresses make it, whatever their number.
// A record's first address. Byte by byte: MinGW-w64's headers mark memcpy
// as the UCRT's deprecations would, which cl.exe does not.
struct in_addr first_address(const struct hostent *record)
{
    struct in_addr first;
    std::copy_n(record->h_addr_list[0], sizeof first, reinterpret_cast<char *>(&first));
    return first;
}

// Lookups of records far larger than 8 KiB, run only with the private
// /etc/hosts of tests/private_hosts.sh. A record is as large as its names
// and addresses make it, whatever their number.
struct LookupCase {
    const char *name;
    std::string host;  // looked up by name, or by address when it is dotted
    // Compared with the number of entries in the record's address list. Zero selects the other
    // half of the test, where the lookup has to fail with the code in the row's last field.
    int addresses;     // in the record; 0 when there is none
    const char *first;
    int error;         // when there is none
};

// Takes the parameter through WithParamInterface because SocketLayer is already a testing::Test;
// TestWithParam would bring in that base a second time.
class PrivateHosts : public SocketLayer, public testing::WithParamInterface<LookupCase> {};

TEST_P(PrivateHosts, LooksUpRecordsOfAnySize)
{
    SKIP_WITHOUT_PRIVATE_HOSTS();
    const LookupCase &row = GetParam();
    auto numeric = inet_addr(row.host.c_str());
    struct hostent *record = numeric != INADDR_NONE
                                 ? gethostbyaddr(reinterpret_cast<const char *>(&numeric), 4, AF_INET)
                                 : gethostbyname(row.host.c_str());
    if (row.addresses == 0) {
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(WSAGetLastError(), row.error);
        return;
    }
    ASSERT_NE(record, nullptr) << "error " << WSAGetLastError();
    int count = 0;
    while (record->h_addr_list[count] != nullptr)
        count++;
    EXPECT_EQ(count, row.addresses);
    EXPECT_STREQ(inet_ntoa(first_address(record)), row.first);
}

// The sizes put the rows past 8 KiB in different ways: 3000 addresses of 4 bytes are 12000 bytes
// before any pointer to them is counted, and the unknown name alone has 10005 characters.
INSTANTIATE_TEST_SUITE_P(
    Records, PrivateHosts,
    testing::Values(LookupCase{"LoopbackNameWithManyAliases", "localhost", 1, "127.0.0.1", 0},
                    LookupCase{"LoopbackAddressWithManyAliases", "127.0.0.1", 1, "127.0.0.1", 0},
                    LookupCase{"NameWithManyAddresses", "many-addresses.test", 3000, "127.2.0.0", 0},
                    LookupCase{"UnknownLongName", std::string(10000, 'x') + ".test", 0, "", WSAHOST_NOT_FOUND}), CaseName());

// A thread that looks up large records again and again goes on finding
// them: each lookup reuses the room the thread already has.
using PrivateHostsRepeated = SocketLayer;

// Alternates between a record made large by its addresses and one made large by its aliases, so
// that each lookup follows one of the other shape. The first failure ends the test and names the
// lookup, counted from 1.
TEST_F(PrivateHostsRepeated, LargeRecordsAreFoundLookupAfterLookup)
{
    SKIP_WITHOUT_PRIVATE_HOSTS();
    for (int i = 0; i < 40; i++) {
        const char *host = i % 2 == 0 ? "many-addresses.test" : "localhost";
        struct hostent *record = gethostbyname(host);
        ASSERT_NE(record, nullptr) << host << ", lookup " << i + 1 << ": error " << WSAGetLastError();
        EXPECT_NE(record->h_addr_list[0], nullptr) << host;
    }
}

// The empty name is the local host's own, on Windows and here alike.
using PrivateHostsOwnName = SocketLayer;

// Windows documents no name and the empty name alike as the local host's.
TEST_F(PrivateHostsOwnName, IsWhatTheEmptyNameAndNoNameFind)
{
    SKIP_WITHOUT_PRIVATE_HOSTS();
    char own[256] = {};
    ASSERT_EQ(gethostname(own, sizeof own), 0);
    struct hostent *record = gethostbyname(own);
    ASSERT_NE(record, nullptr) << "error " << WSAGetLastError();
    std::string name = record->h_name;
    std::string own_address = inet_ntoa(first_address(record));

    for (const char *none : {"", static_cast<const char *>(nullptr)}) {
        record = gethostbyname(none);
        ASSERT_NE(record, nullptr) << "error " << WSAGetLastError();
        EXPECT_EQ(record->h_name, name);
        EXPECT_EQ(inet_ntoa(first_address(record)), own_address);
    }
}

// The local host's name comes with its zero byte, and only into room
// enough for both.
TEST_F(SocketLayer, HostNameIsEndedAndNeedsRoomForItsEnd)
{
    char name[256];
    // Filled with a character other than zero, so that a zero byte found afterwards must have been
    // written by the call.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(gethostname(name, sizeof name), 0) << "error " << WSAGetLastError();
    const void *end = std::memchr(name, '\0', sizeof name);
    ASSERT_NE(end, nullptr) << "the name has no zero byte";
    std::size_t length = static_cast<std::size_t>(static_cast<const char *>(end) - name);
    // The checks below take the address of the first character of a string this long, and a room
    // one byte too small must still be a room of at least one byte.
    ASSERT_GT(length, 0u);

    // The smallest room that has to be accepted: a name of 4 characters, for instance, gets 5
    // bytes.
    std::string exact(length + 1, 'x');
    EXPECT_EQ(gethostname(&exact[0], static_cast<int>(length + 1)), 0);
    // Both strings have length + 1 characters, so the comparison covers the zero byte as well as
    // the name.
    EXPECT_EQ(exact, std::string(name, length + 1));

    // Room for the name but not for its end. The call has to refuse rather than hand back a name
    // without its zero byte.
    std::string short_room(length, 'x');
    EXPECT_EQ(gethostname(&short_room[0], static_cast<int>(length)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// On POSIX a send on a broken connection raises SIGPIPE by default, which would end the whole test
// program. Reaching the checks after the loop is therefore part of what is tested.
TEST_F(SocketLayer, SendToAVanishedPeerGivesAnErrorNotASignal)
{
    // A failed ASSERT inside the helper returns from the helper alone; this wrapper ends the test
    // as well, which would otherwise go on with an unconnected socket.
    ASSERT_NO_FATAL_FAILURE(connect_client());
    struct sockaddr_in peer;
    int peer_length = sizeof peer;
    SOCKET accepted = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
    ASSERT_NE(accepted, INVALID_SOCKET);
    // The call sets the length to the size of the address it wrote, which for a sockaddr_in is 16
    // bytes.
    EXPECT_EQ(peer_length, 16);
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
    closesocket(accepted);

    char block[65536] = {};
    int result = 0;
    // The first send can succeed, as the data is merely queued before the peer's refusal comes
    // back. So it repeats, for at most 64 blocks of 64 KiB, or 4 MiB, and stops at the first
    // failure so that the last error is that of this send.
    for (int i = 0; i < 64 && result != SOCKET_ERROR; i++)
        result = send(client, block, sizeof block, 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

// Runs CALL on another thread, closes the socket that it blocks on, and
// gives what the call returned; RESCUE unblocks it when the close did not.
template <typename Call, typename Rescue> auto result_after_close(SOCKET closed, Call call, Rescue rescue)
{
    std::atomic<bool> done{false};
    decltype(call()) result{};
    std::thread blocked([&] {
        result = call();
        done = true;
    });
    // A call that does not block at all ends within this pause; on a busy
    // machine the close may come before the call starts, which ends the
    // same way, so the pause never decides the verdict.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the call did not block";
    closesocket(closed);
    // Its end, with a backstop of a minute against a call left blocked.
    for (int waited = 0; waited < 60000 && !done; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done) << "the close left the call blocked";
    if (!done)
        rescue();
    blocked.join();
    return result;
}

TEST_F(SocketLayer, CloseEndsAReceiveBlockedOnTheSocket)
{
    ASSERT_NO_FATAL_FAILURE(connect_client());
    char buffer[8] = {};
    // The call and the close both work on this copy of the handle. The connection is complete
    // although the listener has not accepted it, and nothing is sent over it, so the receive has
    // nothing to return and blocks.
    SOCKET s = client;
    auto reset_by_peer = [&] { closesocket(listener); };  // drops the connection it never took
    EXPECT_EQ(result_after_close(s, [&] { return recv(s, buffer, sizeof buffer, 0); }, reset_by_peer), SOCKET_ERROR);
}

TEST_F(SocketLayer, CloseEndsAnAcceptBlockedOnTheSocket)
{
    ASSERT_NO_FATAL_FAILURE(connect_client());
    struct sockaddr_in peer;
    int peer_length = sizeof peer;
    SOCKET s = listener;
    SOCKET first = accept(s, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
    ASSERT_NE(first, INVALID_SOCKET);
    auto blocked_accept = [&] {
        return accept(s, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
    };
    SOCKET another = socket(AF_INET, SOCK_STREAM, 0);
    auto connect_another = [&] {
        struct sockaddr_in local = address;
        connect(another, reinterpret_cast<struct sockaddr *>(&local), sizeof local);
    };
    EXPECT_EQ(result_after_close(s, blocked_accept, connect_another), INVALID_SOCKET);
}

// The layer's contract, call by call: what each call answers for arguments
// or a state it refuses, as Windows' documentation gives it. Each row runs
// on Windows too (under Wine here), where Windows itself answers: a row on
// which our layer and Windows disagree would be our fault.
class Contract;
// Each row is values: the call and what it is given (a fixture method that
// makes the setup, then the call), what it gives back (0 for success and -1
// for its failure result where the call gives a handle, a record or a
// BOOL; otherwise its own result), the last error after it (0: not looked
// at), and where it runs.
struct ContractCase {
    const char *name;
    int (Contract::*call)();
    int result;
    int code;
    // Where Wine answers otherwise than Windows' documentation: how, and so
    // why the row skips under Wine.
    const char *wine_differs = nullptr;
    // A limit of the POSIX layer where Windows takes the call: what Windows
    // does, and so why the row runs only on POSIX.
    const char *layer_only = nullptr;
};

// Whether this runs under Wine, which names itself in its ntdll.
bool under_wine()
{
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // The library is looked for by handle and not loaded, so there is no reference to give back.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Turns the macro into a value, so that the skip can be an ordinary condition that is compiled on
// each platform. It is true under Wine too, where the program is a Windows build.
constexpr bool on_windows()
{
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

using ::failed;
// A thread's end: -1 when none was started, otherwise 0 once it has ended
// and its handle is closed.
int failed(HANDLE thread)
{
    if (thread == nullptr)
        return -1;
    WaitForMultipleObjects(1, &thread, TRUE, INFINITE);
    CloseHandle(thread);
    return 0;
}
// A handle value that no thread was ever given.
HANDLE no_thread() { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x5ca1ab1e)); }
// The code that PARAMETER points to, or 0 without one.
DWORD WINAPI returns_parameter(LPVOID parameter)
{
    return parameter == nullptr ? 0 : *static_cast<const DWORD *>(parameter);
}

// Starts as many threads as the layer's table holds and then one more; the
// last error is that of the one more. Each ends at once, but its handle
// keeps its place until closed.
int one_thread_too_many()
{
    std::vector<HANDLE> started;
    for (DWORD i = 0; i < MAXIMUM_WAIT_OBJECTS; i++)
        started.push_back(CreateThread(NULL, 0, returns_parameter, NULL, 0, NULL));
    HANDLE extra = CreateThread(NULL, 0, returns_parameter, NULL, 0, NULL);
    // Saved at once, since the waits and closes that follow may overwrite it. It is put back
    // before returning, because expect_row reads the last error after the row has ended.
    DWORD code = GetLastError();
    int result = failed(extra);
    // Frees every place in the table again. If one of the earlier threads was not started the
    // result becomes 1 and stays so; otherwise it remains -1 for a refused extra thread or 0 for a
    // started one, so a full table reached too early does not pass as the expected refusal.
    for (HANDLE thread : started)
        result = failed(thread) != 0 ? 1 : result;
    SetLastError(code);
    return result;
}

class Contract : public SocketLayer, public testing::WithParamInterface<ContractCase> {
public:
    void TearDown() override
    {
        for (SOCKET s : opened)
            closesocket(s);
        SocketLayer::TearDown();
    }

    // Start-up and clean-up.
    int socket_before_startup() { return socket_after_cleanup(AF_INET); }
    int socket_of_another_family_before_startup() { return socket_after_cleanup(12345); }
    int cleanup_without_startup()
    {
        WSACleanup();
        return WSACleanup();
    }
    int startup_without_room_for_its_answer() { return WSAStartup(MAKEWORD(1, 1), nullptr); }
    int socket_after_two_startups_and_one_cleanup()
    {
        WSADATA details;
        WSAStartup(MAKEWORD(1, 1), &details);
        WSACleanup();
        return failed(fresh());
    }
    int bind_after_cleanup() { return bind(after_cleanup(), loopback_address(), sizeof any); }
    int close_after_cleanup() { return closesocket(after_cleanup()); }
    int name_lookup_after_cleanup()
    {
        WSACleanup();
        return failed(gethostbyname("127.0.0.1"));
    }
    int address_lookup_after_cleanup()
    {
        WSACleanup();
        return look_up_loopback(4, AF_INET);
    }
    int host_name_after_cleanup()
    {
        WSACleanup();
        return gethostname(buffer, static_cast<int>(sizeof buffer));
    }

    // Sockets of another kind.
    int socket_of_another_family() { return failed(socket(12345, SOCK_STREAM, 0)); }
    int socket_of_another_type() { return failed(socket(AF_INET, 12345, 0)); }
    int socket_of_another_protocol() { return failed(socket(AF_INET, SOCK_STREAM, 12345)); }
    int socket_of_tcp_by_name()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        opened.push_back(s);
        return failed(s);
    }

    // A handle that is no socket (any more).
    int bind_an_unknown_socket() { return bind(closed_socket(), loopback_address(), sizeof any); }
    int listen_on_an_unknown_socket() { return listen(closed_socket(), 5); }
    int accept_on_an_unknown_socket() { return failed(accept(closed_socket(), nullptr, nullptr)); }
    int connect_an_unknown_socket() { return connect(closed_socket(), loopback_address(), sizeof any); }
    int send_on_an_unknown_socket() { return send(closed_socket(), buffer, 1, 0); }
    int receive_on_an_unknown_socket() { return recv(closed_socket(), buffer, 1, 0); }
    int set_an_option_on_an_unknown_socket() { return set_receive_bound(closed_socket(), SOL_SOCKET, sizeof(DWORD)); }
    int close_an_unknown_socket() { return closesocket(closed_socket()); }
    int close_the_invalid_socket() { return closesocket(INVALID_SOCKET); }

    // Addresses missing, too short or of another family.
    int bind_without_address() { return bind(fresh(), nullptr, sizeof any); }
    int bind_with_a_short_address() { return bind(fresh(), loopback_address(), sizeof any - 1); }
    int connect_without_address() { return connect(fresh(), nullptr, sizeof any); }
    int connect_with_a_short_address() { return connect(fresh(), loopback_address(), sizeof any - 1); }
    int bind_to_another_family()
    {
        loopback_address();
        any.sin_family = 12345;
        return bind(fresh(), reinterpret_cast<struct sockaddr *>(&any), sizeof any);
    }
    int accept_with_room_but_no_length()
    {
        connect_client();
        struct sockaddr_in peer;
        return failed(accept(listener, reinterpret_cast<struct sockaddr *>(&peer), nullptr));
    }
    int accept_with_too_little_room_for_the_peer()
    {
        connect_client();
        struct sockaddr_in peer;
        int room = sizeof peer - 1;
        return failed(accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &room));
    }

    // Listening: Windows refuses a second socket on a port at its bind;
    // the layer, whose binds let a port be bound again as Windows does
    // after a listener closed, at its listen. Either is -1.
    int listen_on_an_unbound_socket() { return listen(fresh(), 5); }
    int listen_where_another_listens()
    {
        connect_client();
        return bind_and_listen(fresh(), address);
    }
    int listen_where_another_bound_first()
    {
        listen_on_loopback();  // for a port that is free once closed
        closesocket(listener);
        listener = INVALID_SOCKET;
        SOCKET first = fresh();
        EXPECT_EQ(bind(first, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0) << "the first bind";
        SOCKET second = fresh();
        if (bind(second, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0)
            return -1;
        EXPECT_EQ(listen(first, 5), 0) << "the first listen";
        return listen(second, 5) != 0 ? -1 : 0;
    }

    // Sending and receiving.
    int send_a_negative_length()
    {
        connect_client();
        return send(client, buffer, -1, 0);
    }
    int send_from_no_buffer()
    {
        connect_client();
        return send(client, nullptr, 1, 0);
    }
    int receive_with_flags()
    {
        connect_client();
        return recv(client, buffer, 1, 2);  // MSG_PEEK
    }

    // Options.
    int set_an_option_with_a_short_value() { return set_receive_bound(fresh(), SOL_SOCKET, sizeof(DWORD) - 1); }
    int set_an_option_of_an_unknown_level() { return set_receive_bound(fresh(), 12345, sizeof(DWORD)); }
    int set_an_unknown_option()
    {
        DWORD value = 1;
        return setsockopt(fresh(), SOL_SOCKET, 0x7777, reinterpret_cast<const char *>(&value), sizeof value);
    }
    int set_an_option_without_a_value() { return setsockopt(fresh(), SOL_SOCKET, SO_RCVTIMEO, nullptr, sizeof(DWORD)); }
    int set_a_send_bound()
    {
        DWORD bound = 100;
        return setsockopt(fresh(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound);
    }

    // Addresses and lookups.
    int dotted_address_of_nothing() { return inet_addr(nullptr) == INADDR_NONE ? -1 : 0; }
    int address_lookup_of_another_family() { return look_up_loopback(4, 12345); }
    int address_lookup_too_short() { return look_up_loopback(3, AF_INET); }

    // Thread services.
    int wait_for_no_handles()
    {
        HANDLE none[1] = {no_thread()};
        return WaitForMultipleObjects(0, none, TRUE, 0) == WAIT_FAILED ? -1 : 0;
    }
    int wait_for_more_than_the_most()
    {
        HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
        return WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, TRUE, 0) == WAIT_FAILED ? -1 : 0;
    }
    int exit_code_of_no_thread()
    {
        DWORD code;
        return GetExitCodeThread(no_thread(), &code) ? 0 : -1;
    }
    int close_no_thread() { return CloseHandle(no_thread()) ? 0 : -1; }
    int thread_with_security_attributes()
    {
        char attributes[64] = {};
        return failed(CreateThread(reinterpret_cast<LPSECURITY_ATTRIBUTES>(attributes), 0, returns_parameter, NULL, 0,
                                   NULL));
    }
    int thread_without_a_routine() { return failed(CreateThread(NULL, 0, NULL, NULL, 0, NULL)); }
    int thread_with_creation_flags() { return failed(CreateThread(NULL, 0, returns_parameter, NULL, 0x4, NULL)); }
    int one_thread_more_than_a_wait_can_name() { return one_thread_too_many(); }
    int exit_code_without_room()
    {
        HANDLE thread = CreateThread(NULL, 0, returns_parameter, NULL, 0, NULL);
        BOOL read = GetExitCodeThread(thread, nullptr);
        DWORD code = GetLastError();
        failed(thread);
        SetLastError(code);
        return read ? 0 : -1;
    }
    int wait_without_a_list() { return WaitForMultipleObjects(1, nullptr, FALSE, 0) == WAIT_FAILED ? -1 : 0; }

private:
    int socket_after_cleanup(int family)
    {
        WSACleanup();
        return failed(socket(family, SOCK_STREAM, 0));
    }
    // A socket made before the layer is cleaned up.
    SOCKET after_cleanup()
    {
        SOCKET s = fresh();
        WSACleanup();
        return s;
    }
    // A socket that was made and closed: a handle the layer no longer knows.
    SOCKET closed_socket()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        closesocket(s);
        return s;
    }
    SOCKET fresh()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        opened.push_back(s);
        return s;
    }
    struct sockaddr *loopback_address()
    {
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = inet_addr("127.0.0.1");
        return reinterpret_cast<struct sockaddr *>(&any);
    }
    // A receive bound of 100 ms set on S at LEVEL, given in LENGTH bytes.
    int set_receive_bound(SOCKET s, int level, int length)
    {
        DWORD bound = 100;
        return setsockopt(s, level, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), length);
    }
    // The record of 127.0.0.1 looked up by address, given LENGTH bytes of it
    // and the address FAMILY.
    int look_up_loopback(int length, int family)
    {
        auto loopback = inet_addr("127.0.0.1");
        return failed(gethostbyaddr(reinterpret_cast<const char *>(&loopback), length, family));
    }
    // S bound to AT and listening: -1 when either refused.
    int bind_and_listen(SOCKET s, struct sockaddr_in at)
    {
        if (bind(s, reinterpret_cast<struct sockaddr *>(&at), sizeof at) != 0)
            return -1;
        return listen(s, 5) != 0 ? -1 : 0;
    }

    struct sockaddr_in any = {};
    std::vector<SOCKET> opened;
    char buffer[16] = {};
};

TEST_P(Contract, RefusesAsWindowsDoes)
{
    const ContractCase &row = GetParam();
    // Skips before the row is called, which matters for rows whose call would fault or wait there
    // instead of answering.
    if (row.wine_differs != nullptr && under_wine())
        GTEST_SKIP() << "Wine differs from Windows here: " << row.wine_differs;
    if (row.layer_only != nullptr && on_windows())
        GTEST_SKIP() << "a limit of the POSIX layer; Windows differs: " << row.layer_only;
    // Clears the last error, makes the call on this fixture and compares both answers.
    expect_row(row, *this);
}

using C = Contract;

INSTANTIATE_TEST_SUITE_P(
    Calls, Contract,
    testing::Values(
        // Start-up and clean-up.
        ContractCase{"SocketBeforeStartup", &C::socket_before_startup, -1, WSANOTINITIALISED},
        ContractCase{"SocketOfAnotherFamilyBeforeStartup", &C::socket_of_another_family_before_startup, -1,
                     WSANOTINITIALISED},
        ContractCase{"CleanupWithoutStartup", &C::cleanup_without_startup, SOCKET_ERROR, WSANOTINITIALISED},
        ContractCase{"StartupWithoutRoomForItsAnswer", &C::startup_without_room_for_its_answer, WSAEFAULT, 0},
        ContractCase{"NestedStartupsNeedAsManyCleanups", &C::socket_after_two_startups_and_one_cleanup, 0, 0},
        // bind, WSANOTINITIALISED: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-bind
        ContractCase{"BindAfterCleanup", &C::bind_after_cleanup, SOCKET_ERROR, WSANOTINITIALISED,
                     "Wine 8 looks at the socket first and answers 10038"},
        ContractCase{"CloseAfterCleanup", &C::close_after_cleanup, SOCKET_ERROR, WSANOTINITIALISED},
        ContractCase{"NameLookupAfterCleanup", &C::name_lookup_after_cleanup, -1, WSANOTINITIALISED},
        // gethostbyaddr, WSANOTINITIALISED: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-gethostbyaddr
        ContractCase{"AddressLookupAfterCleanup", &C::address_lookup_after_cleanup, -1, WSANOTINITIALISED,
                     "Wine 8 looks the address up all the same"},
        // gethostname, WSANOTINITIALISED: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-gethostname
        ContractCase{"HostNameAfterCleanup", &C::host_name_after_cleanup, SOCKET_ERROR, WSANOTINITIALISED,
                     "Wine 8 gives the name all the same"},
        // Sockets of another kind.
        ContractCase{"SocketOfAnotherFamily", &C::socket_of_another_family, -1, WSAEAFNOSUPPORT},
        ContractCase{"SocketOfAnotherType", &C::socket_of_another_type, -1, WSAESOCKTNOSUPPORT},
        ContractCase{"SocketOfAnotherProtocol", &C::socket_of_another_protocol, -1, WSAEPROTONOSUPPORT},
        ContractCase{"SocketOfTcpByName", &C::socket_of_tcp_by_name, 0, 0},
        // A handle that is no socket (any more).
        ContractCase{"BindOnAnUnknownSocket", &C::bind_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"ListenOnAnUnknownSocket", &C::listen_on_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"AcceptOnAnUnknownSocket", &C::accept_on_an_unknown_socket, -1, WSAENOTSOCK},
        ContractCase{"ConnectOnAnUnknownSocket", &C::connect_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"SendOnAnUnknownSocket", &C::send_on_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"ReceiveOnAnUnknownSocket", &C::receive_on_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"OptionOnAnUnknownSocket", &C::set_an_option_on_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"CloseAnUnknownSocket", &C::close_an_unknown_socket, SOCKET_ERROR, WSAENOTSOCK},
        ContractCase{"CloseTheInvalidSocket", &C::close_the_invalid_socket, SOCKET_ERROR, WSAENOTSOCK},
        // Addresses missing or too short.
        ContractCase{"BindWithoutAddress", &C::bind_without_address, SOCKET_ERROR, WSAEFAULT},
        ContractCase{"BindWithAShortAddress", &C::bind_with_a_short_address, SOCKET_ERROR, WSAEFAULT},
        // connect, WSAEFAULT for a name or length not valid: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-connect
        ContractCase{"ConnectWithoutAddress", &C::connect_without_address, SOCKET_ERROR, WSAEFAULT,
                     "Wine 8 reads the missing address and faults"},
        // connect, WSAEFAULT for a name or length not valid: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-connect
        ContractCase{"ConnectWithAShortAddress", &C::connect_with_a_short_address, SOCKET_ERROR, WSAEFAULT,
                     "Wine 8 answers 10049 for a short address"},
        ContractCase{"BindToAnotherFamily", &C::bind_to_another_family, SOCKET_ERROR, WSAEAFNOSUPPORT},
        // accept, WSAEFAULT for an addrlen not valid: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-accept
        ContractCase{"AcceptWithRoomButNoLength", &C::accept_with_room_but_no_length, -1, WSAEFAULT,
                     "Wine 8 takes the connection and writes no address"},
        ContractCase{"AcceptWithTooLittleRoomForThePeer", &C::accept_with_too_little_room_for_the_peer, -1, WSAEFAULT},
        // Listening.
        ContractCase{"ListenOnAnUnboundSocket", &C::listen_on_an_unbound_socket, SOCKET_ERROR, WSAEINVAL},
        ContractCase{"ListenWhereAnotherListens", &C::listen_where_another_listens, -1, WSAEADDRINUSE},
        ContractCase{"ListenWhereAnotherBoundFirst", &C::listen_where_another_bound_first, -1, WSAEADDRINUSE},
        // Sending and receiving. A negative length is refused; no code is
        // documented, and Wine's is 10014 for a 64-bit program and 10022 for
        // a 32-bit one.
        ContractCase{"SendOfANegativeLength", &C::send_a_negative_length, SOCKET_ERROR, 0},
        ContractCase{"SendFromNoBuffer", &C::send_from_no_buffer, SOCKET_ERROR, WSAEFAULT},
        ContractCase{"ReceiveWithFlags", &C::receive_with_flags, SOCKET_ERROR, WSAEOPNOTSUPP, nullptr,
                     "Windows takes MSG_PEEK, MSG_OOB and MSG_DONTROUTE; the layer offers no flags"},
        // Options.
        ContractCase{"OptionWithAShortValue", &C::set_an_option_with_a_short_value, SOCKET_ERROR, WSAEFAULT},
        ContractCase{"OptionOfAnUnknownLevel", &C::set_an_option_of_an_unknown_level, SOCKET_ERROR, WSAEINVAL},
        ContractCase{"AnUnknownOption", &C::set_an_unknown_option, SOCKET_ERROR, WSAENOPROTOOPT},
        ContractCase{"OptionWithoutAValue", &C::set_an_option_without_a_value, SOCKET_ERROR, WSAEFAULT},
        ContractCase{"SendTimeOut", &C::set_a_send_bound, 0, 0},
        // Addresses and lookups.
        ContractCase{"DottedAddressOfNothing", &C::dotted_address_of_nothing, -1, 0},
        ContractCase{"AddressLookupOfAnotherFamily", &C::address_lookup_of_another_family, -1, WSAEAFNOSUPPORT},
        // gethostbyaddr, WSAEFAULT for a len too small: https://learn.microsoft.com/windows/win32/api/winsock/nf-winsock-gethostbyaddr
        ContractCase{"AddressLookupTooShort", &C::address_lookup_too_short, -1, WSAEFAULT,
                     "Wine 8 answers 10047 for a short address"},
        // Thread services.
        ContractCase{"WaitForNoHandles", &C::wait_for_no_handles, -1, ERROR_INVALID_PARAMETER},
        ContractCase{"WaitForMoreThanTheMost", &C::wait_for_more_than_the_most, -1, ERROR_INVALID_PARAMETER},
        ContractCase{"ExitCodeOfNoThread", &C::exit_code_of_no_thread, -1, ERROR_INVALID_HANDLE},
        ContractCase{"CloseNoThread", &C::close_no_thread, -1, ERROR_INVALID_HANDLE},
        ContractCase{"ThreadWithSecurityAttributes", &C::thread_with_security_attributes, -1, ERROR_INVALID_PARAMETER,
                     nullptr, "Windows takes security attributes; the layer none"},
        ContractCase{"ThreadWithoutARoutine", &C::thread_without_a_routine, -1, ERROR_INVALID_PARAMETER, nullptr,
                     "Windows starts such a thread, and it faults"},
        ContractCase{"ThreadWithCreationFlags", &C::thread_with_creation_flags, -1, ERROR_INVALID_PARAMETER, nullptr,
                     "Windows takes CREATE_SUSPENDED; the layer has no ResumeThread, so it offers no flags"},
        ContractCase{"OneThreadMoreThanAWaitCanName", &C::one_thread_more_than_a_wait_can_name, -1,
                     ERROR_NOT_ENOUGH_MEMORY, nullptr,
                     "Windows has no such limit; the layer's table holds as many threads as one wait can name"},
        ContractCase{"ExitCodeWithoutRoom", &C::exit_code_without_room, -1, ERROR_INVALID_PARAMETER, nullptr,
                     "Windows writes the code through the pointer unchecked"},
        ContractCase{"WaitWithoutAList", &C::wait_without_a_list, -1, ERROR_INVALID_PARAMETER, nullptr,
                     "Windows reads the list unchecked"}),
    CaseName());

TEST_F(SocketLayer, ReceiveTimeOutEndsTheWaitWithNothing)
{
    ASSERT_NO_FATAL_FAILURE(connect_client());
    // A DWORD of milliseconds, as Windows takes it, where POSIX would expect a timeval.
    DWORD bound = 100;
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound), 0);
    char buffer[8] = {};
    // The connection stands but nobody sends, so the time-out is what ends this call after about
    // 100 ms.
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // The buffer began as zeros, so this shows that the failed receive wrote nothing to its start.
    EXPECT_EQ(buffer[0], 0);
}

// ExitThread does not return, so there is no value to return after it.
DWORD WINAPI exits_with_seven(LPVOID) { ExitThread(7); }
DWORD WINAPI uses_64_kib_of_stack(LPVOID)
{
    // Volatile, so that the writes are not optimised away. One every 512 bytes reaches each page
    // of the frame, which makes a stack that is too small fail here.
    volatile char frame[64 * 1024];
    for (std::size_t i = 0; i < sizeof frame; i += 512)
        frame[i] = 1;
    // The loop begins at index 0, so this byte is 1, and that is the exit code the test expects.
    return frame[0];
}

DWORD WINAPI waits_for_flag(LPVOID flag)
{
    // The flag belongs to the thread that made this one, and has to live until this loop has seen
    // it.
    while (!static_cast<std::atomic<bool> *>(flag)->load())
        std::this_thread::yield();
    return 0;
}

TEST(ThreadServices, GiveExitCodesAfterTheThreadsEnded)
{
    DWORD forty_two = 42;
    HANDLE threads[3] = {
        CreateThread(NULL, 1000, exits_with_seven, NULL, 0, NULL),
        CreateThread(NULL, 1000, returns_parameter, &forty_two, 0, NULL),
        CreateThread(NULL, 1000, uses_64_kib_of_stack, NULL, 0, NULL),
    };
    for (HANDLE thread : threads)
        ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    DWORD codes[3];
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(GetExitCodeThread(threads[i], &codes[i]));
        EXPECT_TRUE(CloseHandle(threads[i]));
    }
    EXPECT_EQ(codes[0], 7u);
    EXPECT_EQ(codes[1], 42u);
    EXPECT_EQ(codes[2], 1u);
}

// Two threads held by separate flags make the moments of their ends certain, so each wait can be
// checked with none, one or both of them ended.
TEST(ThreadServices, WaitForAnyNamesAnEndedThreadAndWaitForAllTheirEnd)
{
    std::atomic<bool> release_first{false}, release_second{false};
    HANDLE first = CreateThread(NULL, 1000, waits_for_flag, &release_first, 0, NULL);
    HANDLE second = CreateThread(NULL, 1000, waits_for_flag, &release_second, 0, NULL);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    DWORD code;
    // Asking about a running thread succeeds and gives STILL_ACTIVE instead of failing.
    ASSERT_TRUE(GetExitCodeThread(first, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    HANDLE both[2] = {first, second};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);

    // The second is let go first, so that the index in the answer below has to be 1; an answer
    // that ignored the position would give 0.
    release_second = true;
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    // One has ended and one has not, so a wait for all still runs out of time.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    release_first = true;
    // Also keeps the flags alive long enough: both threads have ended before these locals go away.
    // An ended thread stays ended for later waits, so the same handles can be waited for again.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);  // the first ended one
    CloseHandle(first);
    CloseHandle(second);
}

// A timed wait lasts its time, also when its end falls in the next second
// (999 ms from almost any moment). It may end a tick late, never early; the
// margin is Windows' clock tick.
TEST(ThreadServices, TimedWaitLastsItsTime)
{
    std::atomic<bool> release{false};
    HANDLE thread = CreateThread(NULL, 1000, waits_for_flag, &release, 0, NULL);
    ASSERT_NE(thread, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, 999), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(999 - 20));
    release = true;
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

// Windows refuses a wait for all with the same handle twice; Wine, our
// stand-in for it, does not. The array "may not contain multiple copies of
// the same handle", and no code is documented, so only the refusal counts:
// https://learn.microsoft.com/windows/win32/api/synchapi/nf-synchapi-waitformultipleobjects
TEST(ThreadServices, WaitForAllRefusesTheSameHandleTwice)
{
    if (under_wine())
        GTEST_SKIP() << "Wine accepts what Windows refuses here";
    HANDLE thread = CreateThread(NULL, 1000, returns_parameter, NULL, 0, NULL);
    ASSERT_NE(thread, nullptr);
    HANDLE twice[2] = {thread, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, INFINITE), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

// A thread that the thread services did not start ends there too. That it
// never returns is the declaration's promise, which the compilers hold the
// layer to.
TEST(ThreadServices, ExitThreadEndsAThreadTheyDidNotStart)
{
    std::thread other(ExitThread, 3);
    other.join();
}

TEST(ThreadServices, WaitFailsAtOnceForAHandleWithoutAThread)
{
    HANDLE thread = CreateThread(NULL, 1000, returns_parameter, NULL, 0, NULL);
    ASSERT_NE(thread, nullptr);
    // One good handle and one empty one. The good one must not make the call wait first, and a
    // wait for all that ignored the empty one would succeed.
    HANDLE with_none[2] = {thread, NULL};
    EXPECT_EQ(WaitForMultipleObjects(2, with_none, TRUE, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Closing gives up the handle and does not wait for the thread, which may still be running at
    // this point.
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, INFINITE), WAIT_FAILED);  // closed
    // A handle can be closed once; the second attempt reports failure.
    EXPECT_FALSE(CloseHandle(thread));
}

}  // namespace
