#include "Common/net_support.h"
#include "fake_layer.h"

#include <climits>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

namespace {

struct DecimalCase {
    const char *text;
    int value;
};

class ReadDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(ReadDecimal, ReadsTheLeadingValue) { EXPECT_EQ(read_decimal(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, ReadDecimal,
                         testing::Values(DecimalCase{" 42", 42}, DecimalCase{"\t+7", 7}, DecimalCase{"\n\v\f\r 9", 9},
                                         DecimalCase{"\x85" "5", 0}, DecimalCase{"\x01" "5", 0},
                                         DecimalCase{"-1", -1}, DecimalCase{"80x", 80}, DecimalCase{"12 34", 12},
                                         DecimalCase{"x80", 0}, DecimalCase{"", 0}, DecimalCase{"- 5", 0},
                                         DecimalCase{"+-5", 0}, DecimalCase{"--5", 0},
                                         DecimalCase{"2147483647", INT_MAX}, DecimalCase{"2147483648", INT_MIN},
                                         DecimalCase{"-2147483648", INT_MIN}, DecimalCase{"4294967295", -1},
                                         DecimalCase{"4294967297", 1}, DecimalCase{"65536", 65536},
                                         DecimalCase{"00012", 12}));

class SharedSupport : public testing::Test {
protected:
    void SetUp() override
    {
        fake_layer::reset();
        WSASetLastError(0);
    }

    static std::string printed(const std::function<void()> &action)
    {
        testing::internal::CaptureStdout();
        action();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

struct RouteCase {
    const char *host;
    const char *lookup;
};

class ResolveHost : public SharedSupport, public testing::WithParamInterface<RouteCase> {};

TEST_P(ResolveHost, LooksUpByAddressOrByName)
{
    EXPECT_NE(resolve_host(GetParam().host), nullptr);
    EXPECT_EQ(fake_layer::lookups, std::vector<std::string>{GetParam().lookup});
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ResolveHost,
    testing::Values(RouteCase{"127.0.0.1", "address 127.0.0.1"}, RouteCase{"192.0.2.7", "address 192.0.2.7"},
                    RouteCase{"127.1", "address 127.0.0.1"}, RouteCase{"255.255.255.255", "address 255.255.255.255"},
                    RouteCase{"0.0.0.0", "name 0.0.0.0"}, RouteCase{"localhost", "name localhost"},
                    // A leading digit does not make a text an address.
                    RouteCase{"3com.example", "name 3com.example"}, RouteCase{"-1host", "name -1host"},
                    RouteCase{"1.2.3.4.5", "name 1.2.3.4.5"}, RouteCase{"", "name "}));

TEST_F(SharedSupport, ResolveHostGivesNoneWithTheLookupsCode)
{
    fake_layer::lookup_error = WSANO_DATA;
    EXPECT_EQ(resolve_host("192.0.2.7"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANO_DATA);
    fake_layer::lookup_error = WSAHOST_NOT_FOUND;
    EXPECT_EQ(resolve_host("nowhere"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST_F(SharedSupport, ReportErrorPrintsTheLastCodeAndTheTextUnchanged)
{
    WSASetLastError(WSAHOST_NOT_FOUND);
    EXPECT_EQ(printed([] { report_error("cannot resolve hostname"); }), "Error 11001: cannot resolve hostname\n");
    WSASetLastError(WSAEADDRINUSE);
    EXPECT_EQ(printed([] { report_error("Error: unable to bind socket\n"); }),
              "Error 10048: Error: unable to bind socket\n\n");
}

TEST_F(SharedSupport, NetStartupPrintsNothingWhenItSucceeds)
{
    int status = 1;
    EXPECT_EQ(printed([&] { status = net_startup(); }), "");
    EXPECT_EQ(status, 0);
}

TEST_F(SharedSupport, NetStartupReportsTheStartupsOwnCode)
{
    fake_layer::startup_result = WSASYSNOTREADY;
    WSASetLastError(WSAEINVAL);  // not what is printed
    int status = 0;
    EXPECT_EQ(printed([&] { status = net_startup(); }), "Error 10091: Winsock not available\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
