// The layer's own promises that the programs rely on but cannot show alone.
#include <winsock.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

class SocketLayer : public testing::Test {
protected:
    void SetUp() override
    {
        WSADATA details;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    }
    void TearDown() override { WSACleanup(); }

    // A listener on 127.0.0.1 and a client connected to it. The layer offers
    // no way to learn a port the kernel picked, so walk a few until one binds.
    void connect_client()
    {
        struct sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr("127.0.0.1");
        for (u_short port = 47000; port < 47100 && listener == INVALID_SOCKET; port++) {
            listener = socket(AF_INET, SOCK_STREAM, 0);
            local.sin_port = htons(port);
            if (bind(listener, reinterpret_cast<struct sockaddr *>(&local), sizeof local) != 0 ||
                listen(listener, 5) != 0) {
                closesocket(listener);
                listener = INVALID_SOCKET;
            }
        }
        ASSERT_NE(listener, INVALID_SOCKET);
        client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(client, reinterpret_cast<struct sockaddr *>(&local), sizeof local), 0);
    }

    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
};

TEST(SocketLayerStartup, RefusesSocketsUntilStartedAndReleasesThemOnCleanup)
{
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA details;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    EXPECT_EQ(details.wVersion, MAKEWORD(1, 1));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(WSACleanup(), 0);

    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);  // already released by the clean-up
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSACleanup();
}

TEST_F(SocketLayer, KeepsTheLastErrorPerThread)
{
    // No other call may run on this thread between setting and reading its
    // code: any successful platform call may reset it.
    std::atomic<bool> go{false}, done{false};
    int others_code = 0;
    std::thread other([&] {
        while (!go)
            std::this_thread::yield();
        closesocket(INVALID_SOCKET);
        others_code = WSAGetLastError();
        done = true;
    });
    WSASetLastError(WSAECONNREFUSED);
    go = true;
    while (!done)
        ;
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    other.join();
    EXPECT_EQ(others_code, WSAENOTSOCK);
}

TEST_F(SocketLayer, ConvertsDottedAddresses)
{
    u_char expected[4] = {192, 0, 2, 33};
    auto address = inet_addr("192.0.2.33");
    EXPECT_EQ(std::memcmp(&address, expected, 4), 0);
    EXPECT_EQ(inet_addr("3com.example"), INADDR_NONE);
    EXPECT_EQ(inet_addr(""), INADDR_NONE);

    struct in_addr in;
    in.s_addr = address;
    EXPECT_STREQ(inet_ntoa(in), "192.0.2.33");
    EXPECT_EQ(htons(0x1234), inet_addr("0.0.18.52") >> 16);
}

TEST_F(SocketLayer, FindsTheLoopbackRecordByAddress)
{
    auto address = inet_addr("127.0.0.1");
    struct hostent *record = gethostbyaddr(reinterpret_cast<const char *>(&address), 4, AF_INET);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->h_addrtype, AF_INET);
    EXPECT_EQ(record->h_length, 4);
    EXPECT_EQ(std::memcmp(record->h_addr_list[0], &address, 4), 0);
}

TEST_F(SocketLayer, SendToAVanishedPeerGivesAnErrorNotASignal)
{
    ASSERT_NO_FATAL_FAILURE(connect_client());
    struct sockaddr_in peer;
    int peer_length = sizeof peer;
    SOCKET accepted = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_EQ(peer_length, 16);
    EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
    closesocket(accepted);

    char block[65536] = {};
    int result = 0;
    for (int i = 0; i < 64 && result != SOCKET_ERROR; i++)
        result = send(client, block, sizeof block, 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(SocketLayer, ReceiveTimeOutEndsTheWaitWithNothing)
{
    ASSERT_NO_FATAL_FAILURE(connect_client());
    DWORD bound = 100;
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound), 0);
    char buffer[8] = {};
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(buffer[0], 0);
}

DWORD WINAPI exits_with_seven(LPVOID) { ExitThread(7); }
DWORD WINAPI returns_parameter(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)); }

DWORD WINAPI uses_64_kib_of_stack(LPVOID)
{
    volatile char frame[64 * 1024];
    for (std::size_t i = 0; i < sizeof frame; i += 512)
        frame[i] = 1;
    return frame[0];
}

DWORD WINAPI waits_for_flag(LPVOID flag)
{
    while (!static_cast<std::atomic<bool> *>(flag)->load())
        std::this_thread::yield();
    return 0;
}

TEST(ThreadServices, GiveExitCodesAfterTheThreadsEnded)
{
    HANDLE threads[3] = {
        CreateThread(NULL, 1000, exits_with_seven, NULL, 0, NULL),
        CreateThread(NULL, 1000, returns_parameter, reinterpret_cast<LPVOID>(42), 0, NULL),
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

TEST(ThreadServices, WaitForAnyNamesAnEndedThreadAndWaitForAllTheirEnd)
{
    std::atomic<bool> release_first{false}, release_second{false};
    HANDLE first = CreateThread(NULL, 1000, waits_for_flag, &release_first, 0, NULL);
    HANDLE second = CreateThread(NULL, 1000, waits_for_flag, &release_second, 0, NULL);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    DWORD code;
    ASSERT_TRUE(GetExitCodeThread(first, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    HANDLE both[2] = {first, second};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);

    release_second = true;
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    release_first = true;
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);  // the first ended one
    CloseHandle(first);
    CloseHandle(second);
}

// Windows refuses a wait for all with the same handle twice; Wine, our
// stand-in for it, does not.
bool under_wine()
{
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != NULL && GetProcAddress(ntdll, "wine_get_version") != NULL;
#else
    return false;
#endif
}

TEST(ThreadServices, WaitForAllRefusesTheSameHandleTwice)
{
    if (under_wine())
        GTEST_SKIP() << "Wine accepts what Windows refuses here";
    HANDLE thread = CreateThread(NULL, 1000, returns_parameter, NULL, 0, NULL);
    ASSERT_NE(thread, nullptr);
    HANDLE twice[2] = {thread, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadServices, WaitFailsAtOnceForAHandleWithoutAThread)
{
    HANDLE thread = CreateThread(NULL, 1000, returns_parameter, NULL, 0, NULL);
    ASSERT_NE(thread, nullptr);
    HANDLE with_none[2] = {thread, NULL};
    EXPECT_EQ(WaitForMultipleObjects(2, with_none, TRUE, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, INFINITE), WAIT_FAILED);  // closed
    EXPECT_FALSE(CloseHandle(thread));
}

}  // namespace
