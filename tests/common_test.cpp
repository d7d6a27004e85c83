/*
 * Checks the shared network helpers against recording fakes: the fake layer answers the socket
 * calls and the fake console keeps each write as a string, so a test can compare exact calls and
 * exact output. A SharedSupport test sets the fakes' globals, calls a helper, then reads what was
 * recorded. Those globals outlive a test, so the fixture resets them before it starts. The
 * read_decimal and show_peer_text cases convert text without the fakes and need no fixture.
 */
#include "Common/net_support.h"
#include "fake_console.h"
#include "fake_layer.h"

#include <algorithm>
#include <climits>
#include <cstring>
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

// Whitespace and then at most one sign may come before the digits, so "+-5" gives 0. Values wrap
// modulo 2^32 into an int: 4294967297 is 2^32 + 1 and gives 1, and 4294967295 gives -1. The bytes
// 0x85 and 0x01 are not skipped as whitespace; their literals are split because a hex escape would
// otherwise take in the 5.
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
        // The fake layer's reset leaves the last error alone, so a code from an earlier test could
        // still be here.
        WSASetLastError(0);
    }

    // Each write to the console that ACTION made.
    static std::vector<std::string> printed(const std::function<void()> &action)
    {
        fake_console::writes.clear();
        action();
        return fake_console::writes;
    }
    using Writes = std::vector<std::string>;
};

struct RouteCase {
    const char *host;
    const char *lookup;
};

class ResolveHost : public SharedSupport, public testing::WithParamInterface<RouteCase> {};

TEST_P(ResolveHost, LooksUpByAddressOrByName)
{
    EXPECT_NE(resolve_host(GetParam().host), nullptr);
    // Comparing the whole list also rules out a second lookup by the other route.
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
    // The dotted text fails on the address route and the word on the name route, each with its own
    // code, so that the second check cannot pass on the first one's leftover.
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
    EXPECT_EQ(printed([] { report_error("cannot resolve hostname"); }), Writes{"Error 11001: cannot resolve hostname\n"});
    // The text's own newline is kept and another added, hence two at the end.
    WSASetLastError(WSAEADDRINUSE);
    EXPECT_EQ(printed([] { report_error("Error: unable to bind socket\n"); }),
              Writes{"Error 10048: Error: unable to bind socket\n\n"});
}

TEST_F(SharedSupport, NetStartupPrintsNothingWhenItSucceeds)
{
    int status = 1;
    EXPECT_EQ(printed([&] { status = net_startup(); }), Writes{});
    EXPECT_EQ(status, 0);
}

TEST_F(SharedSupport, NetStartupReportsTheStartupsOwnCode)
{
    fake_layer::startup_result = WSASYSNOTREADY;
    WSASetLastError(WSAEINVAL);  // not what is printed
    int status = 0;
    EXPECT_EQ(printed([&] { status = net_startup(); }), Writes{"Error 10091: Winsock not available\n"});
    EXPECT_EQ(status, 1);
}

TEST_F(SharedSupport, ReceiveGreetingAsksForTheShippedBoundAndTheWholeBuffer)
{
    char buffer[GREETING_BUFFER_SIZE];
    receive_greeting(1, buffer);
    // SOL_SOCKET, SO_RCVTIMEO, 30 s in milliseconds as a 4-byte DWORD; then
    // one receive of 4096 bytes with flags 0.
    EXPECT_EQ(fake_layer::socket_calls, (std::vector<std::string>{"setsockopt 65535 4102 30000 4", "recv 4096 0"}));
}

TEST_F(SharedSupport, ReceiveGreetingClearsTheBufferFirstAndKeepsOnlyWhatArrived)
{
    char buffer[GREETING_BUFFER_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    fake_layer::incoming = "HELLO";
    receive_greeting(1, buffer);
    // The fake notes the first byte before it delivers: 0 and not 'x' means the clearing came
    // before the receive.
    EXPECT_EQ(fake_layer::receive_seen_first, 0);
    EXPECT_EQ(std::string(buffer, 5), "HELLO");
    EXPECT_EQ(std::count(buffer + 5, buffer + sizeof buffer, 0), GREETING_BUFFER_SIZE - 5);

    std::memset(buffer, 'x', sizeof buffer);
    // "HELLO" is still waiting in the fake, but a set failure code makes it return before copying.
    fake_layer::receive_result = WSAETIMEDOUT;
    receive_greeting(1, buffer);
    EXPECT_EQ(std::count(buffer, buffer + sizeof buffer, 0), GREETING_BUFFER_SIZE) << "a failed receive leaves nothing";
}

struct ShownCase {
    std::string received;
    std::string shown;
};

class ShowPeerText : public testing::TestWithParam<ShownCase> {};

TEST_P(ShowPeerText, EscapesEveryByteThatIsNotPrintableAsciiAndTheBackslash)
{
    char buffer[GREETING_BUFFER_SIZE] = {};
    // With 4096 bytes the buffer is full and has no closing zero, so the conversion must also stop
    // at the buffer's end.
    std::memcpy(buffer, GetParam().received.data(), std::min(GetParam().received.size(), sizeof buffer));
    char shown[SHOWN_TEXT_SIZE];
    show_peer_text(buffer, shown);
    EXPECT_EQ(std::string(shown), GetParam().shown);
    // The text and its end fit the room that every caller gives it, which
    // only a sanitizer would see otherwise.
    EXPECT_LT(GetParam().shown.size(), sizeof shown) << "SHOWN_TEXT_SIZE leaves no room for the shown text's end";
}

// Space and ~ are the ends of the printable range, 0x1f and 0x7f their neighbours outside it. The
// longest case is 4096 bytes at four characters each, 16384 in all, so the room must be at least
// 16385.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShowPeerText,
    testing::Values(ShownCase{"HELLO SERVER", "HELLO SERVER"}, ShownCase{"", ""},
                    ShownCase{" ~", " ~"}, ShownCase{"\x1f\x7f", "\\x1f\\x7f"},
                    ShownCase{"a\\b", "a\\x5cb"}, ShownCase{"\n\r\t", "\\x0a\\x0d\\x09"},
                    ShownCase{"\x80\xff\xAB", "\\x80\\xff\\xab"},
                    ShownCase{std::string("ab\0cd", 5), "ab"},  // up to the first zero byte
                    ShownCase{std::string(4096, '\x01'), [] {
                                  std::string all;
                                  for (int i = 0; i < 4096; i++)
                                      all += "\\x01";
                                  return all;
                              }()}));

TEST_F(SharedSupport, LostOutputMakesTheStatus1)
{
    // These come before the failed write, since a lost write is remembered until the next reset.
    EXPECT_EQ(exit_status(0), 0);
    EXPECT_EQ(exit_status(1), 1);
    fake_console::fails = true;
    print_message("Server is down\n");
    EXPECT_EQ(exit_status(0), 1);
}

TEST_F(SharedSupport, PrintMessageWritesTheWholeLineAtOnce)
{
    // The longest text that fits a shown-text buffer; the message's own words come on top, so the
    // whole line is longer than SHOWN_TEXT_SIZE.
    std::string long_text(SHOWN_TEXT_SIZE - 1, 'q');
    EXPECT_EQ(printed([&] { print_message("Application:  client not using expected protocol %s\n", long_text.c_str()); }),
              Writes{"Application:  client not using expected protocol " + long_text + "\n"});
}

}  // namespace
