// The Client's connect, in this process: what it leaves behind when it
// gives up.
#include "Client/client.h"

#include <gtest/gtest.h>

#include "Platform/posix/fault_points.h"
#include "support/case_name.h"
#include "support/open_descriptors.h"

// Of support/ports.h, whose POSIX headers cannot meet the layer's.
std::uint16_t free_port();

namespace {

struct RefusedCase {
    const char *name;
    const char *faults;  // the test build's faults during the connect
};

class RefusedConnect : public testing::TestWithParam<RefusedCase> {
protected:
    void SetUp() override
    {
        WSADATA details;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &details), 0);
    }
    void TearDown() override
    {
        winsock_layer::set_faults("");
        WSACleanup();
    }
};

// Nothing listens at the port: the connect is refused, or lands on its own
// socket, which is no server either. Either way the socket is closed.
TEST_P(RefusedConnect, IsReportedAndLeavesNoSocketOpen)
{
    const std::uint16_t port = free_port();
    const int before = open_descriptors();
    winsock_layer::set_faults(GetParam().faults);
    EXPECT_EQ(connect_to("127.0.0.1", port), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(open_descriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Connects, RefusedConnect,
                         testing::Values(RefusedCase{"WhereNothingListens", ""},
                                         RefusedCase{"ThatLandsOnItself", "posix.connect-itself:1"}),
                         CaseName());

}  // namespace
