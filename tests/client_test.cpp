// The real Client against scripted servers on 127.0.0.1.
#include "support/peer.h"
#include "support/program.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

const std::string CONNECTED = "You are connected to the server\n";
const std::string GREETING_ON_THE_WIRE = "HELLO SERVER\0"s;
const std::string ANSWER_ON_THE_WIRE = "HELLO CLIENT\0"s;
const std::string USAGE = "Usage:\t client1 [hostname] [portno]";

class ClientUsage : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ClientUsage, PrintsTheUsageTextAloneWithoutLineEnd)
{
    Outcome run = run_program(CLIENT_PATH, GetParam());
    EXPECT_EQ(run.out, USAGE);
    EXPECT_EQ(run.out.size(), 35u);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(WrongArgumentCounts, ClientUsage,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"127.0.0.1"},
                                         std::vector<std::string>{"127.0.0.1", "9999", "extra"}));

TEST(ClientOutput, UsageTextReachesAFileWhole)
{
    std::string file = testing::TempDir() + "client_usage.txt";
    std::vector<std::string> words = {"-c", "file=$1; shift; exec \"$@\" > \"$file\"", "sh", file};
    for (const auto &word : command_for(CLIENT_PATH))
        words.push_back(word);
    Outcome run = run_program("/bin/sh", words);
    std::ifstream stored(file, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, USAGE);
    EXPECT_EQ(run.status, 1);
    std::remove(file.c_str());
}

struct AnswerCase {
    const char *name;
    std::vector<std::string> pieces;  // what the server sends, piece by piece
    std::string shown;                // what the client must print after "server says "
};

class ClientAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ClientAnswer, SendsTheGreetingAndPrintsWhatOneReceiveDelivers)
{
    ScriptedServer server(Script{GetParam().pieces});
    Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says " + GetParam().shown + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(server.received(), GREETING_ON_THE_WIRE);  // exactly the 13 bytes, nothing more
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ClientAnswer,
    testing::Values(AnswerCase{"ServerGreeting", {ANSWER_ON_THE_WIRE}, "HELLO CLIENT"},
                    AnswerCase{"NoAnswer", {}, ""},
                    AnswerCase{"ZeroByteInside", {"HEL\0LO\0"s}, "HEL"},
                    AnswerCase{"WithoutZeroByte", {"HELLO CLIENT"}, "HELLO CLIENT"},
                    AnswerCase{"SplitInTwo", {"HELLO", " CLIENT\0"s}, "HELLO"},
                    AnswerCase{"FullBufferWithoutZeroByte", {std::string(4096, 'x')}, std::string(4096, 'x')},
                    AnswerCase{"MoreThanTheBuffer", {std::string(6000, 'y')}, std::string(4096, 'y')},
                    // A server cannot drive the user's terminal or forge lines.
                    AnswerCase{"TerminalControlsAndForgedLine", {"\x1b[2J\r\nserver says HELLO CLIENT\\\0"s},
                               "\\x1b[2J\\x0d\\x0aserver says HELLO CLIENT\\x5c"},
                    AnswerCase{"FullBufferOfHighBytes", {std::string(4096, '\xe9')}, repeated("\\xe9", 4096)}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

struct PortCase {
    const char *name;
    std::string (*text)(std::uint16_t port);
};

class ClientPort : public testing::TestWithParam<PortCase> {};

TEST_P(ClientPort, TakesTheLow16BitsOfTheLeadingDecimalValue)
{
    ScriptedServer server(Script{{ANSWER_ON_THE_WIRE}});
    Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", GetParam().text(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says HELLO CLIENT\n");
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PortTexts, ClientPort,
    testing::Values(PortCase{"Plus", [](std::uint16_t p) { return "+" + std::to_string(p); }},
                    PortCase{"TrailingLetters", [](std::uint16_t p) { return std::to_string(p) + "x"; }},
                    PortCase{"LeadingBlank", [](std::uint16_t p) { return " " + std::to_string(p); }},
                    PortCase{"Plus65536", [](std::uint16_t p) { return std::to_string(p + 65536); }}),
    [](const testing::TestParamInfo<PortCase> &info) { return info.param.name; });

TEST(Client, ResolvesLocalhostByName)
{
    ScriptedServer server(Script{{ANSWER_ON_THE_WIRE}});
    Outcome run = run_program(CLIENT_PATH, {"localhost", std::to_string(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says HELLO CLIENT\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Client, ReportsARefusedConnection)
{
    Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", std::to_string(free_port())});
    EXPECT_EQ(run.out, "Error 10061: cannot connect to server\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

TEST(Client, GivesUpOnASilentServerAfterTheReceiveBound)
{
    ScriptedServer server(Script{{}, 0, true});
    Outcome run = run_program(TEST_CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())});
    EXPECT_EQ(run.out, CONNECTED + "server says \n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.received(), GREETING_ON_THE_WIRE);
}

struct FailureCase {
    const char *name;
    std::string faults;  // which layer calls fail
    std::string host;
    std::string printed;
};

class FaultPointClient : public testing::TestWithParam<FailureCase> {};

TEST_P(FaultPointClient, ReportsAndEndsWithStatus1)
{
    ScriptedServer server(Script{{ANSWER_ON_THE_WIRE}});
    Outcome run = run_program(TEST_CLIENT_PATH, {GetParam().host, std::to_string(server.port())},
                              {"PLATFORM_FAULTS=" + GetParam().faults});
    EXPECT_EQ(run.out, GetParam().printed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FaultPointClient,
    testing::Values(FailureCase{"NetworkStartup", "WSAStartup:1", "127.0.0.1",
                                "Error 10091: Winsock not available\nError 10093: no more socket resources\n"},
                    FailureCase{"SocketCreation", "socket:1", "127.0.0.1", "Error 10024: no more socket resources\n"},
                    FailureCase{"NameNotFound", "gethostbyname:1", "no-such-host", "Error 11001: cannot resolve hostname\n"},
                    FailureCase{"AddressWithoutRecord", "gethostbyaddr:1", "127.0.0.1",
                                "Error 11004: cannot resolve hostname\n"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

}  // namespace
