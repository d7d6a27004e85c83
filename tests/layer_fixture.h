// The layer tests' fixture: the layer started, and on request a listener on
// 127.0.0.1 with a client connected to it.
#pragma once

#include <functional>

#include <winsock.h>

#include <random>

#include <gtest/gtest.h>

class SocketLayer : public testing::Test {
protected:
    void SetUp() override
    {
        WSADATA details;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    }
    void TearDown() override { WSACleanup(); }

    // A listener on 127.0.0.1. The layer offers no way to learn a port the
    // kernel picked, so walk a few until one binds: below the kernel's
    // ephemeral range, where no client connection can be holding one, from a
    // place that differs between processes.
    void listen_on_loopback()
    {
        struct sockaddr_in &local = address;
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr("127.0.0.1");
        u_short first = static_cast<u_short>(21000 + std::random_device{}() % 900);
        for (u_short port = first; port < first + 100 && listener == INVALID_SOCKET; port++) {
            listener = socket(AF_INET, SOCK_STREAM, 0);
            local.sin_port = htons(port);
            if (bind(listener, reinterpret_cast<struct sockaddr *>(&local), sizeof local) != 0 ||
                listen(listener, 5) != 0) {
                closesocket(listener);
                listener = INVALID_SOCKET;
            }
        }
        ASSERT_NE(listener, INVALID_SOCKET);
    }

    // The listener, and a client connected to it.
    void connect_client()
    {
        listen_on_loopback();
        client = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(client, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
    }

    struct sockaddr_in address = {};  // where the listener listens
    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
};

// A call's result in the tables' terms: -1 for the call's failure result,
// otherwise 0.
inline int failed(SOCKET s) { return s == INVALID_SOCKET ? -1 : 0; }
// The lookups' record, whatever the platform's header calls it.
using HostRecord = decltype(gethostbyname(""));
inline int failed(HostRecord record) { return record == nullptr ? -1 : 0; }

// Runs the call of a table's ROW on FIXTURE and checks its result and,
// unless the row's code is 0, the last error after it.
template <typename Row, typename Fixture> void expect_row(const Row &row, Fixture &fixture)
{
    WSASetLastError(0);
    int result = std::invoke(row.call, fixture);
    int code = WSAGetLastError();
    EXPECT_EQ(result, row.result);
    if (row.code != 0) {
        EXPECT_EQ(code, row.code);
    }
}
