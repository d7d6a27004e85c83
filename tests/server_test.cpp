// The real Server against scripted clients on 127.0.0.1, and the real Client
// against the real Server.
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/backstops.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/listeners.h"
#include "support/peers.h"
#include "support/ports.h"
#include "support/program_test.h"
#include "support/programs.h"
#include "support/servers.h"
#include "support/texts.h"
#include "support/wine.h"

namespace {

// A program's threads as the kernel lists them in /proc, so that a test can
// wait for what a thread did instead of for a while.

// How many threads PID has now.
int thread_count(pid_t pid)
{
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(folder.c_str());
    int count = 0;
    for (dirent *entry; tasks != nullptr && (entry = readdir(tasks)) != nullptr;)
        count += entry->d_name[0] != '.';
    if (tasks != nullptr)
        closedir(tasks);
    return count;
}

// PID's first thread: whether it sleeps now, and how many times it has gone
// to sleep of its own accord (blocked in a call) so far.
struct SleepRecord {
    bool sleeping = false;
    long sleeps = -1;
};

SleepRecord main_thread_sleeps(pid_t pid)
{
    SleepRecord record;
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0)
            record.sleeping = line.find("S (sleeping)") != std::string::npos;
        else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            record.sleeps = std::stol(line.substr(line.find(':') + 1));
    }
    return record;
}


using namespace std::string_literals;
using namespace texts;

// The final report of a complete run; the wait line's number is masked as
// "#?" unless LAST is given.
std::string thread_report(std::vector<int> threads = {0, 1, 2}, const std::string &last = "?")
{
    std::string report = WAIT_LINE + last + "\n";
    for (int i : threads)
        report += "Thread " + std::to_string(i) + " terminou: codigo=0\n";
    return report;
}

std::string masked(std::string output)
{
    auto at = output.find(WAIT_LINE);
    if (at != std::string::npos) {
        auto number = at + WAIT_LINE.size();
        output.replace(number, output.find('\n', number) - number, "?");
    }
    return output;
}

class ServerTest : public ProgramTest {
protected:
    // Starts a Server on a free port and waits until it listens, without
    // spending one of its connections.
    void start(const std::string &path = SERVER_PATH, const std::vector<std::string> &env = {},
               std::string (*port_text)(std::uint16_t) = decimal, const std::vector<std::string> &args = {},
               const OutputPipe &output = {})
    {
        StartedServer started = start_server(path, port_text, args, env, output);
        ASSERT_NE(started.program, nullptr) << started.failure;
        server = std::move(started.program);
        port = started.port;
    }

    static std::string decimal(std::uint16_t port) { return std::to_string(port); }

    void start_on(const std::string &port_text, const std::string &path = SERVER_PATH,
                  const std::vector<std::string> &env = {}, const std::vector<std::string> &args = {})
    {
        std::vector<std::string> all = {port_text};
        all.insert(all.end(), args.begin(), args.end());
        server = std::make_unique<Program>(path, all, env);
    }

    // The run's end: stderr must stay empty whatever the test checks.
    Outcome finish() { return ProgramTest::finish(*server); }
    using ProgramTest::finish;

    void TearDown() override
    {
        server.reset();
        ProgramTest::TearDown();
    }

    std::uint16_t port = 0;
    std::unique_ptr<Program> server;
};

TEST_F(ServerTest, ServesThreeGoodClientsAndReports)
{
    start();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(port), ANSWER) << "client " << i;
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

TEST_F(ServerTest, AnswersTheRealClient)
{
    start();
    for (int i = 0; i < 3; i++) {
        Outcome client = run_program(CLIENT_PATH, {"127.0.0.1", std::to_string(port)});
        EXPECT_EQ(client.out, CONNECTED + server_says("HELLO CLIENT"));
        EXPECT_EQ(client.status, 0);
    }
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

struct JudgementCase {
    const char *name;
    std::vector<std::string> pieces;  // each after the server judged the one before
    bool answered;
    std::string shown;  // the text in the complaint, when refused
};

class ServerJudgement : public ServerTest, public testing::WithParamInterface<JudgementCase> {};

TEST_P(ServerJudgement, AnswersOnlyTheExactGreeting)
{
    start();
    {
        Connection client(port);
        for (std::size_t i = 0; i < GetParam().pieces.size(); i++) {
            // The complaint is out once the one receive has taken what came
            // before: the next piece cannot reach it.
            if (i > 0) {
                ASSERT_TRUE(server->wait_for_output(COMPLAINT)) << "the first piece was not judged alone";
            }
            client.send(GetParam().pieces[i]);
        }
        if (GetParam().pieces.empty())
            client.close_sending();
        EXPECT_EQ(client.read_to_end(), GetParam().answered ? ANSWER : "");
    }
    EXPECT_EQ(good_exchange(port), ANSWER);
    EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish();
    std::string judged = GetParam().answered ? "" : complaint(GetParam().shown);
    EXPECT_EQ(masked(run.out), ACCEPTED + judged + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerJudgement,
    testing::Values(JudgementCase{"Exact", {GREETING}, true, ""},
                    JudgementCase{"WithoutZeroByte", {"HELLO SERVER"}, true, ""},
                    JudgementCase{"BytesAfterZeroByte", {GREETING + "more"}, true, ""},
                    JudgementCase{"LowerCase", {"hello server\0"s}, false, "hello server"},
                    JudgementCase{"TrailingLineEnd", {"HELLO SERVER\n\0"s}, false, "HELLO SERVER\\x0a"},
                    JudgementCase{"TrailingBlank", {"HELLO SERVER \0"s}, false, "HELLO SERVER "},
                    JudgementCase{"LeadingBlank", {" HELLO SERVER\0"s}, false, " HELLO SERVER"},
                    JudgementCase{"TwoBlanks", {"HELLO  SERVER\0"s}, false, "HELLO  SERVER"},
                    JudgementCase{"Shorter", {"HELLO SERVE\0"s}, false, "HELLO SERVE"},
                    JudgementCase{"ClosedWithoutSending", {}, false, ""},
                    JudgementCase{"SplitInTwo", {"HELLO ", "SERVER\0"s}, false, "HELLO "},
                    JudgementCase{"FullBufferWithoutZeroByte", {std::string(4096, 'x')}, false,
                                  std::string(4096, 'x')},
                    // Peer text never reaches the operator's terminal or log raw.
                    JudgementCase{"TerminalControls", {"\x1b[2J\x1b]0;owned\x07\0"s}, false,
                                  "\\x1b[2J\\x1b]0;owned\\x07"},
                    JudgementCase{"ForgedReportLines", {"x\nThread 0 terminou: codigo=0\r\nServer is down\n\0"s}, false,
                                  "x\\x0aThread 0 terminou: codigo=0\\x0d\\x0aServer is down\\x0a"},
                    JudgementCase{"BackslashDeleteAndHighBytes", {"a\\b\x7f\x80\xff\0"s}, false,
                                  "a\\x5cb\\x7f\\x80\\xff"},
                    JudgementCase{"FullBufferOfControls", {std::string(4096, '\x01')}, false,
                                  repeated("\\x01", 4096)}), CaseName());

class ServerWaitLine : public ServerTest, public testing::WithParamInterface<int> {
protected:
    // Waits until the Server's main thread sleeps in its wait for the
    // connection threads; what it has seen of their ends so far is then
    // settled. It prints a client's line before it starts its thread, and it
    // may sleep while it starts one, so the wait also counts THREADS
    // started. Its first thread runs the dispatch, on Windows too.
    SleepRecord waiting_main_thread(int threads)
    {
        SleepRecord main;
        EXPECT_TRUE(wait_until([&] {
            return thread_count(server->pid()) >= threads && (main = main_thread_sleeps(server->pid())).sleeping;
        }, 60000)) << "the main thread never waited";
        return main;
    }

    // Serves CLIENT, then waits until its thread has ended and the main
    // thread's wait has taken that end in: it has woken since MAIN and
    // sleeps again. The ending thread's task must be gone first: until then
    // its end may not have reached the wait (under Wine it reaches the
    // wineserver only as the thread leaves), and a wake seen before it is
    // another one (a brief wait for the lock the ending thread still held,
    // or one of the steps of Wine's wait).
    void serve_and_see_it_end(Connection &client, SleepRecord &main)
    {
        int threads = thread_count(server->pid());
        client.send(GREETING);
        EXPECT_EQ(client.read_to_end(), ANSWER);
        EXPECT_TRUE(wait_until([&] { return thread_count(server->pid()) < threads; }, 60000))
            << "the connection thread never ended";
        SleepRecord now;
        EXPECT_TRUE(wait_until([&] {
            now = main_thread_sleeps(server->pid());
            return now.sleeping && now.sleeps > main.sleeps;
        }, 60000)) << "the main thread never took the end in";
        main = now;
    }
};

TEST_P(ServerWaitLine, NamesTheThreadThatEndedLastAndReportsInAcceptanceOrder)
{
    start();
    int listening = thread_count(server->pid());
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 3; i++) {
        clients.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(server->wait_for_output(ACCEPTED, i + 1));
    }
    int last = GetParam();
    SleepRecord main = waiting_main_thread(listening + 3);
    for (int i = 2; i >= 0; i--) {  // the others end in reverse order of acceptance
        if (i != last)
            serve_and_see_it_end(*clients[i], main);
    }
    clients[last]->send(GREETING);
    EXPECT_EQ(clients[last]->read_to_end(), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(run.out, ACCEPTED + ACCEPTED + ACCEPTED + thread_report({0, 1, 2}, std::to_string(last)) + DOWN);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(LastThread, ServerWaitLine, testing::Values(0, 1, 2));

TEST_F(ServerTest, ComplaintsOfConcurrentClientsComeOutWhole)
{
    start();
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 3; i++) {
        clients.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(server->wait_for_output(ACCEPTED, i + 1));
    }
    for (int i = 0; i < 3; i++)
        clients[i]->send(std::string(4096, static_cast<char>('a' + i)));
    for (auto &client : clients)
        EXPECT_EQ(client->read_to_end(), "");
    Outcome run = finish();
    std::istringstream lines(run.out);
    int complaints = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Application:", 0) != 0)
            continue;
        std::string text = line.substr(complaint("").size() - 1);
        EXPECT_TRUE(text == std::string(4096, 'a') || text == std::string(4096, 'b') || text == std::string(4096, 'c'))
            << "mixed complaint line";
        complaints++;
    }
    EXPECT_EQ(complaints, 3);
    EXPECT_EQ(run.status, 0);
}

// Standard output as a parent may hand it over: a small pipe read slowly,
// a non-blocking one read late, or both. Each long complaint still comes
// out whole and apart from the others, and none is lost.
struct OutputCase {
    const char *name;
    OutputPipe pipe;
    bool read_late;  // nobody reads until the pipe is full
};

class ServerOutput : public ServerTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(ServerOutput, KeepsEveryLongComplaintWhole)
{
    start(SERVER_PATH, {}, decimal, {}, GetParam().pipe);
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 3; i++) {
        clients.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(server->wait_for_output(ACCEPTED, i + 1));
    }
    std::vector<std::string> shown;
    for (int i = 0; i < 3; i++) {
        clients[i]->send(std::string(4096, static_cast<char>(1 + i)));
        shown.push_back(complaint(repeated("\\x0" + std::to_string(1 + i), 4096)));
    }
    if (GetParam().read_late) {
        ASSERT_TRUE(server->wait_until_output_full()) << "the output pipe never filled";
    }
    Outcome run = finish();
    EXPECT_EQ(run.status, 0);
    if (GetParam().pipe.nonblocking) {
        EXPECT_TRUE(server->output_still_nonblocking()) << "the mode of a descriptor shared with the parent changed";
    }
    std::string out = masked(run.out);
    for (const auto &whole : shown)
        EXPECT_EQ(occurrences(out, whole), 1) << "a complaint was cut, mixed or lost";
    std::string report = thread_report() + DOWN;
    EXPECT_EQ(out.size(), 3 * ACCEPTED.size() + shown[0].size() * 3 + report.size());
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), report.size())), report);
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, ServerOutput,
    testing::Values(OutputCase{"SmallSlowPipe", {4096, false, 512}, false},
                    OutputCase{"NonBlockingPipeReadLate", {4096, true, 0}, true},
                    OutputCase{"SmallSlowNonBlockingPipe", {4096, true, 512}, false}), CaseName());

TEST_F(ServerTest, RefusesAFourthClientAtOnce)
{
    start();
    EXPECT_EQ(good_exchange(port), ANSWER);
    EXPECT_EQ(good_exchange(port), ANSWER);
    Connection third(port);
    ASSERT_TRUE(server->wait_for_output(ACCEPTED, 3));
    // The listener closes with the third accept: no fourth connection is
    // completed to wait for an answer that never comes.
    EXPECT_TRUE(connection_refused(port, 1000));
    third.send(GREETING);
    EXPECT_EQ(third.read_to_end(), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

TEST_F(ServerTest, PeersThatResetDoNotEndTheServer)
{
    start();
    {
        Connection silent(port);
        ASSERT_TRUE(server->wait_for_output(ACCEPTED, 1));
        silent.reset();
    }
    {
        // Reset before or after the server takes it: Windows never hands
        // over a connection that its peer reset first, POSIX may.
        Connection greeting_then_gone(port);
        greeting_then_gone.send(GREETING);
        greeting_then_gone.reset();
    }
    EXPECT_EQ(good_exchange(port), ANSWER);
    // That client's accept line is out before its answer, and the one that
    // reset was taken before it or never: the count is settled now.
    if (occurrences(server->output_now(), ACCEPTED) < 3) {
        EXPECT_EQ(good_exchange(port), ANSWER);
    }
    Outcome run = finish();
    EXPECT_EQ(run.status, 0);
    std::string out = masked(run.out);
    std::string ending = thread_report() + DOWN;
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
    EXPECT_EQ(occurrences(out, ACCEPTED), 3) << out;
}

// A client that resets while it waits in the backlog is passed over, as
// Windows does: it takes none of the three connections. The Server is
// stopped meanwhile, so the reset comes before its accept.
TEST_F(ServerTest, PassesOverAClientThatResetInTheBacklog)
{
    if (runs_under_wine(SERVER_PATH) && wine_loader_is_64_bit())
        GTEST_SKIP() << "Wine's 64-bit builds hand such a connection over (Wine's own difference from Windows)";
    start();
    kill(server->pid(), SIGSTOP);
    {
        Connection gone(port);
        std::uint16_t from = gone.local_port();
        gone.reset();
        // The reset has reached the queued connection once the kernel
        // lists it no more.
        ASSERT_TRUE(wait_until_connection_gone(port, from)) << "the queued connection outlived its reset";
    }
    kill(server->pid(), SIGCONT);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(port), ANSWER) << "client " << i;
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

TEST_F(ServerTest, TreatsASilentClientAsClosedAfterTheReceiveBound)
{
    start(TEST_SERVER_PATH);
    {
        Connection silent(port);
        EXPECT_TRUE(silent.closed_without_data(TEST_RECEIVE_TIMEOUT_SECONDS * 1000 + 10000));
    }
    EXPECT_EQ(good_exchange(port), ANSWER);
    EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + complaint("") + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

struct PortCase {
    const char *name;
    std::string (*text)(std::uint16_t port);
    std::vector<std::string> extra_args;
};

class ServerPort : public ServerTest, public testing::WithParamInterface<PortCase> {};

TEST_P(ServerPort, ListensOnTheLow16BitsOfTheFirstArgument)
{
    start(SERVER_PATH, {}, GetParam().text, GetParam().extra_args);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PortTexts, ServerPort,
    testing::Values(PortCase{"Plus", [](std::uint16_t p) { return "+" + std::to_string(p); }, {}},
                    PortCase{"TrailingLetters", [](std::uint16_t p) { return std::to_string(p) + "x"; }, {}},
                    PortCase{"Plus65536", [](std::uint16_t p) { return std::to_string(p + 65536); }, {}},
                    PortCase{"ExtraArgumentsIgnored", [](std::uint16_t p) { return std::to_string(p); },
                             {"1", "extra"}}), CaseName());

using ServerDefaultPort = ProgramTest;

TEST_F(ServerDefaultPort, ListensOn9999WithoutArguments)
{
    // Every test run on this machine takes turns on it, whoever runs it.
    PortLock turn(9999);
    if (listening_on(9999))
        GTEST_SKIP() << "port 9999 is taken on this machine";
    Program server(SERVER_PATH, {});
    ASSERT_TRUE(wait_until_listening(9999, server)) << server.finish().out;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(9999), ANSWER);
    EXPECT_EQ(finish(server).status, 0);
}

// Run only with the private /etc/hosts of tests/private_hosts.sh, whose
// loopback record is far larger than 8 KiB: the server's host check and the
// client's lookups by name and by address still find it.
using PrivateHostsServer = ServerTest;

TEST_F(PrivateHostsServer, StartsAndServesClientsThatLookUpTheLoopbackRecord)
{
    SKIP_WITHOUT_PRIVATE_HOSTS();
    start();
    for (const char *host : {"localhost", "127.0.0.1"}) {
        Outcome client = run_program(CLIENT_PATH, {host, std::to_string(port)});
        EXPECT_EQ(client.out, CONNECTED + server_says("HELLO CLIENT")) << host;
        EXPECT_EQ(client.status, 0) << host;
    }
    EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + thread_report() + DOWN);
    EXPECT_EQ(run.status, 0);
}

TEST_F(ServerTest, RefusesAPortWithALiveListener)
{
    ScriptedServer other(Script{});
    Outcome run = run_program(SERVER_PATH, {std::to_string(other.port())});
    EXPECT_EQ(run.out, "Error 10048: Error: unable to bind socket\n\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(ServerTest, ServesTheSamePortAgainRightAfterARun)
{
    for (int round = 0; round < 2; round++) {
        if (round == 0) {
            start();
        } else {
            start_on(std::to_string(port));
            ASSERT_TRUE(wait_until_listening(port, *server)) << server->finish().out;
        }
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(good_exchange(port), ANSWER) << "round " << round;
        EXPECT_EQ(finish().status, 0);
    }
}

struct StartFailure {
    const char *name;
    std::string setting;  // which layer calls fail, or how lookups answer
    std::string printed;
};

class FaultPointServerStart : public ServerTest, public testing::WithParamInterface<StartFailure> {};

TEST_P(FaultPointServerStart, ReportsAndEndsWithStatus1)
{
    SKIP_UNDER_WINE(TEST_SERVER_PATH, NO_FAULT_POINTS);
    Outcome run = run_program(TEST_SERVER_PATH, {std::to_string(free_port())}, {GetParam().setting});
    EXPECT_EQ(run.out, GetParam().printed);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FaultPointServerStart,
    testing::Values(StartFailure{"NetworkStartup", "PLATFORM_FAULTS=WSAStartup:1",
                                 "Error 10091: Winsock not available\nError: out of socket resources\n"},
                    StartFailure{"SocketCreation", "PLATFORM_FAULTS=socket:1", "Error: out of socket resources\n"},
                    StartFailure{"HostCheck", "PLATFORM_FAULTS=gethostbyaddr:1", "Error 11004: cannot resolve hostname\n"},
                    StartFailure{"HostCheckWithoutAddresses", "PLATFORM_LOOKUPS=no-addresses",
                                 "Error 11004: cannot resolve hostname\n"},
                    StartFailure{"Listen", "PLATFORM_FAULTS=listen:1", "Error 10055: Error: listen failed\n\n"}),
    CaseName());

class FaultPointServerAccept : public ServerTest, public testing::WithParamInterface<int> {};

TEST_P(FaultPointServerAccept, StillServesTheClientsAlreadyAcceptedAndEndsWithStatus1)
{
    SKIP_UNDER_WINE(TEST_SERVER_PATH, NO_FAULT_POINTS);
    int failing = GetParam();
    port = free_port();
    start_on(std::to_string(port), TEST_SERVER_PATH, {"PLATFORM_FAULTS=accept:" + std::to_string(failing)});
    std::vector<std::unique_ptr<Connection>> held;
    if (failing > 1) {
        ASSERT_TRUE(wait_until_listening(port, *server)) << server->finish().out;
    }
    for (int i = 1; i < failing; i++) {
        held.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(server->wait_for_output(ACCEPTED, i));
    }
    ASSERT_TRUE(server->wait_for_output("accept failed"));
    for (auto &client : held) {
        client->send(GREETING);
        EXPECT_EQ(client->read_to_end(), ANSWER);
    }
    Outcome run = finish();
    std::string accepted;
    for (int i = 1; i < failing; i++)
        accepted += ACCEPTED;
    EXPECT_EQ(run.out, accepted + "Error 10024: Error: accept failed\n\n" + DOWN);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(WhichAccept, FaultPointServerAccept, testing::Values(1, 2, 3));

// The codes of a peer that went away before it was taken make the server go
// on to the next connection; any other code ends the serving.
struct AcceptCodeCase {
    const char *name;
    int code;
    bool goes_on;
};

class FaultPointServerAcceptCode : public ServerTest, public testing::WithParamInterface<AcceptCodeCase> {};

TEST_P(FaultPointServerAcceptCode, GoesOnOnlyPastPeersThatWentAway)
{
    SKIP_UNDER_WINE(TEST_SERVER_PATH, NO_FAULT_POINTS);
    const std::string code = std::to_string(GetParam().code);
    start(TEST_SERVER_PATH, {"PLATFORM_FAULTS=accept:2:" + code});
    EXPECT_EQ(good_exchange(port), ANSWER);
    if (GetParam().goes_on) {
        EXPECT_EQ(good_exchange(port), ANSWER);
        EXPECT_EQ(good_exchange(port), ANSWER);
    }
    Outcome run = finish();
    if (GetParam().goes_on) {
        EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + thread_report() + DOWN);
        EXPECT_EQ(run.status, 0);
    } else {
        EXPECT_EQ(run.out, ACCEPTED + "Error " + code + ": Error: accept failed\n\n" + DOWN);
        EXPECT_EQ(run.status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, FaultPointServerAcceptCode,
                         testing::Values(AcceptCodeCase{"ConnectionAborted", 10053, true},
                                         AcceptCodeCase{"ConnectionReset", 10054, true},
                                         AcceptCodeCase{"NotConnected", 10057, true},
                                         AcceptCodeCase{"NoBufferSpace", 10055, false}), CaseName());

using FaultPointServerThreads = ServerTest;

TEST_F(FaultPointServerThreads, GoesOnWhenAConnectionThreadCannotStart)
{
    SKIP_UNDER_WINE(TEST_SERVER_PATH, NO_FAULT_POINTS);
    start(TEST_SERVER_PATH, {"PLATFORM_FAULTS=CreateThread:2"});
    EXPECT_EQ(good_exchange(port), ANSWER);
    {
        Connection unserved(port);
        EXPECT_TRUE(unserved.closed_without_data());
    }
    EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + "Error 8: Error: unable to start thread\n\n" + ACCEPTED +
                                   thread_report({0, 2}) + DOWN);
    EXPECT_EQ(run.status, 1);
}

TEST_F(FaultPointServerThreads, EndsWithoutAWaitWhenNoThreadCouldStart)
{
    SKIP_UNDER_WINE(TEST_SERVER_PATH, NO_FAULT_POINTS);
    start(TEST_SERVER_PATH, {"PLATFORM_FAULTS=CreateThread:1 CreateThread:2 CreateThread:3"});
    std::string expected;
    for (int i = 0; i < 3; i++) {
        Connection unserved(port);
        EXPECT_TRUE(unserved.closed_without_data());
        expected += ACCEPTED + "Error 8: Error: unable to start thread\n\n";
    }
    Outcome run = finish();
    EXPECT_EQ(run.out, expected + DOWN);
    EXPECT_EQ(run.status, 1);
}

TEST_F(FaultPointServerThreads, ReportsAnExitCodeItCouldNotReadAndEndsWithStatus1)
{
    SKIP_UNDER_WINE(TEST_SERVER_PATH, NO_FAULT_POINTS);
    start(TEST_SERVER_PATH, {"PLATFORM_FAULTS=GetExitCodeThread:2"});
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish();
    EXPECT_EQ(masked(run.out), ACCEPTED + ACCEPTED + ACCEPTED + "Last thread to finish was thread #?\n" +
                                   "Thread 0 terminou: codigo=0\n" +
                                   "Error 6: Error: unable to get thread exit code\n\n" +
                                   "Thread 2 terminou: codigo=0\n" + DOWN);
    EXPECT_EQ(run.status, 1);
}

}  // namespace
