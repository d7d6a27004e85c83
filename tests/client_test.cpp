// The real Client against scripted servers on 127.0.0.1.
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/peers.h"
#include "support/ports.h"
#include "support/program_test.h"
#include "support/programs.h"
#include "support/texts.h"

namespace {

using namespace std::string_literals;
using namespace texts;

// The parameter is the argument list after the program's path; the Client wants exactly two, a
// host and a port.
class ClientUsage : public ProgramTest, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ClientUsage, PrintsTheUsageTextAloneWithoutLineEnd)
{
    Outcome run = run_program(CLIENT_PATH, GetParam());
    EXPECT_EQ(run.out, USAGE);
    // The length is written out apart from the shared constant, so a line end slipped into both
    // the program and USAGE would still fail here.
    EXPECT_EQ(run.out.size(), 35u);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(WrongArgumentCounts, ClientUsage,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"127.0.0.1"},
                                         std::vector<std::string>{"127.0.0.1", "9999", "extra"}));

using ClientOutput = ProgramTest;

// Output to a file is usually held in a buffer until exit, and this text has no line end to push
// it out, so a program that ended without flushing would leave the file empty.
TEST_F(ClientOutput, UsageTextReachesAFileWhole)
{
    // A file of this process's own in its working folder: the same test of
    // another build may run at the same time.
    std::string file = "client_usage-" + std::to_string(getpid()) + ".txt";
    // After -c and the script, "sh" becomes $0 and the file $1; shift drops the file, so "$@" is
    // the client's command alone. exec replaces the shell with that command, so the status checked
    // below is the client's own.
    std::vector<std::string> words = {"-c", "file=$1; shift; exec \"$@\" > \"$file\"", "sh", file};
    for (const auto &word : command_for(CLIENT_PATH))
        words.push_back(word);
    Outcome run = run_program("/bin/sh", words);
    // Binary mode and stream-buffer iterators give the bytes exactly as stored, with no white
    // space skipped.
    std::ifstream stored(file, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, USAGE);
    EXPECT_EQ(run.status, 1);
    std::remove(file.c_str());
}

// One scripted answer and the text expected for it. An empty list of pieces means that the server
// sends nothing.
struct AnswerCase {
    const char *name;
    std::vector<std::string> pieces;  // what the server sends, piece by piece
    std::string shown;                // what the client must print after "server says "
};

class ClientAnswer : public ProgramTest, public testing::WithParamInterface<AnswerCase> {};

// The client prints what its first receive brings, up to a zero byte or the end of its buffer, and
// does not wait for more: in SplitInTwo only "HELLO" is shown although " CLIENT" follows.
TEST_P(ClientAnswer, SendsTheGreetingAndPrintsWhatOneReceiveDelivers)
{
    ScriptedServer server(Script{GetParam().pieces});
    Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says " + GetParam().shown + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.received(), GREETING);  // exactly the 13 bytes, nothing more
}

// The s suffix keeps the bytes after an embedded zero, which a plain literal would lose. The
// buffer holds 4096 bytes, so of 6000 sent only 4096 are shown. Bytes outside printable ASCII come
// out as four characters, so 4096 bytes of 0xe9 print as 16384 characters. The backslash is
// escaped too, as \x5c, so that a server sending the letters "\x0d" cannot be mistaken for one
// sending a carriage return.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientAnswer,
    testing::Values(AnswerCase{"ServerGreeting", {ANSWER}, "HELLO CLIENT"},
                    AnswerCase{"NoAnswer", {}, ""},
                    AnswerCase{"ZeroByteInside", {"HEL\0LO\0"s}, "HEL"},
                    AnswerCase{"WithoutZeroByte", {"HELLO CLIENT"}, "HELLO CLIENT"},
                    AnswerCase{"SplitInTwo", {"HELLO", " CLIENT\0"s}, "HELLO"},
                    AnswerCase{"FullBufferWithoutZeroByte", {std::string(4096, 'x')}, std::string(4096, 'x')},
                    AnswerCase{"MoreThanTheBuffer", {std::string(6000, 'y')}, std::string(4096, 'y')},
                    // A server cannot drive the user's terminal or forge lines.
                    AnswerCase{"TerminalControlsAndForgedLine", {"\x1b[2J\r\nserver says HELLO CLIENT\\\0"s},
                               "\\x1b[2J\\x0d\\x0aserver says HELLO CLIENT\\x5c"},
                    AnswerCase{"FullBufferOfHighBytes", {std::string(4096, '\xe9')}, repeated("\\xe9", 4096)}), CaseName());

// The text is built by a function because the server's port is known only once the test has
// started it.
struct PortCase {
    const char *name;
    std::string (*text)(std::uint16_t port);
};

class ClientPort : public ProgramTest, public testing::WithParamInterface<PortCase> {};

// With a server on port 9999, "75535" (9999 + 65536) must reach it as well, since 75535 modulo
// 65536 is 9999. Signs, leading blanks and trailing letters must not change the value either.
TEST_P(ClientPort, TakesTheLow16BitsOfTheLeadingDecimalValue)
{
    ScriptedServer server(Script{{ANSWER}});
    Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", GetParam().text(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says HELLO CLIENT\n");
    EXPECT_EQ(run.status, 0);
}

// p + 65536 is computed as int, so it does not wrap back to p before it is turned into text.
INSTANTIATE_TEST_SUITE_P(
    PortTexts, ClientPort,
    testing::Values(PortCase{"Plus", [](std::uint16_t p) { return "+" + std::to_string(p); }},
                    PortCase{"TrailingLetters", [](std::uint16_t p) { return std::to_string(p) + "x"; }},
                    PortCase{"LeadingBlank", [](std::uint16_t p) { return " " + std::to_string(p); }},
                    PortCase{"Plus65536", [](std::uint16_t p) { return std::to_string(p + 65536); }}), CaseName());

using Client = ProgramTest;

// A name and a dotted address take different lookups, gethostbyname and gethostbyaddr, as the
// failure cases below show; this covers the first of them when it succeeds.
TEST_F(Client, ResolvesLocalhostByName)
{
    ScriptedServer server(Script{{ANSWER}});
    Outcome run = run_program(CLIENT_PATH, {"localhost", std::to_string(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says HELLO CLIENT\n");
    EXPECT_EQ(run.status, 0);
}

// 10061 is WSAECONNREFUSED. The port is one that nothing used when it was picked, so no listener
// answers there.
TEST_F(Client, ReportsARefusedConnection)
{
    Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", std::to_string(free_port())});
    EXPECT_EQ(run.out, "Error 10061: cannot connect to server\n");
    EXPECT_EQ(run.status, 1);
}

// A connect that lands on its own socket, as the kernel's choice of a local
// port now and then makes it where nothing listens, is no server.
TEST_F(Client, RefusesAConnectionThatLandsOnItself)
{
    // The fault points belong to the POSIX layer, and a client running under Wine uses Wine's own
    // Winsock instead.
    SKIP_UNDER_WINE(TEST_CLIENT_PATH, NO_FAULT_POINTS);
    // The kernel makes such a connection only by chance, so the fault forces it. The report must
    // be the same as for an ordinary refusal.
    Outcome run = run_program(TEST_CLIENT_PATH, {"127.0.0.1", std::to_string(free_port())},
                              {"PLATFORM_FAULTS=posix.connect-itself:1"});
    EXPECT_EQ(run.out, "Error 10061: cannot connect to server\n");
    EXPECT_EQ(run.status, 1);
}

// Running out of time is not an error to the client: it prints an empty answer and still ends with
// status 0. The greeting must have gone out before the wait began.
TEST_F(Client, GivesUpOnASilentServerAfterTheReceiveBound)
{
    // No pieces, as in the NoAnswer case above; the second field is what makes this server keep
    // silent instead.
    ScriptedServer server(Script{{}, true});
    Outcome run = run_program(TEST_CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says \n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.received(), GREETING);
}

// With lookups kept to the private /etc/hosts: a name of full-width letters
// is not "localhost", whatever Windows' "best fit" would make of it.
using PrivateHostsClient = ProgramTest;

TEST_F(PrivateHostsClient, FindsNoHostByAFullWidthName)
{
    SKIP_WITHOUT_PRIVATE_HOSTS();
    // The server is really there, so a client that folded the name to "localhost" would connect
    // and print the greeting, and the test would fail visibly.
    ScriptedServer server(Script{{ANSWER}});
    // These are the full-width forms U+FF4C, U+FF4F and so on, which spell "localhost" letter for
    // letter.
    const char *full_width_localhost = "\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54";
    Outcome run = run_program(CLIENT_PATH, {full_width_localhost, std::to_string(server.port())});
    EXPECT_EQ(run.out, "Error 11001: cannot resolve hostname\n");
    EXPECT_EQ(run.status, 1);
}

struct FailureCase {
    const char *name;
    // A whole NAME=value entry for the client's environment, so one case can use PLATFORM_FAULTS
    // and another PLATFORM_LOOKUPS.
    std::string setting;  // which layer calls fail, or how lookups answer
    std::string host;
    std::string printed;
};

class FaultPointClient : public ProgramTest, public testing::WithParamInterface<FailureCase> {};

// A server that would answer is running in each case, so the failure can come only from the
// setting and not from a missing listener.
TEST_P(FaultPointClient, ReportsAndEndsWithStatus1)
{
    SKIP_UNDER_WINE(TEST_CLIENT_PATH, NO_FAULT_POINTS);
    ScriptedServer server(Script{{ANSWER}});
    Outcome run = run_program(TEST_CLIENT_PATH, {GetParam().host, std::to_string(server.port())},
                              {GetParam().setting});
    EXPECT_EQ(run.out, GetParam().printed);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FaultPointClient,
    testing::Values(FailureCase{"NetworkStartup", "PLATFORM_FAULTS=WSAStartup:1", "127.0.0.1",
                                "Error 10091: Winsock not available\nError 10093: no more socket resources\n"},
                    FailureCase{"SocketCreation", "PLATFORM_FAULTS=socket:1", "127.0.0.1", "Error 10024: no more socket resources\n"},
                    FailureCase{"NameNotFound", "PLATFORM_FAULTS=gethostbyname:1", "no-such-host", "Error 11001: cannot resolve hostname\n"},
                    FailureCase{"AddressWithoutRecord", "PLATFORM_FAULTS=gethostbyaddr:1", "127.0.0.1",
                                "Error 11004: cannot resolve hostname\n"},
                    // A record with no address at all, as a resolver other
                    // than glibc's may give, is none.
                    FailureCase{"NameWithoutAddresses", "PLATFORM_LOOKUPS=no-addresses", "localhost",
                                "Error 11004: cannot resolve hostname\n"},
                    FailureCase{"AddressRecordWithoutAddresses", "PLATFORM_LOOKUPS=no-addresses", "127.0.0.1",
                                "Error 11004: cannot resolve hostname\n"}),
    CaseName());

}  // namespace
