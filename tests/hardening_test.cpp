// The programs against hostile surroundings: refused ports, lost output,
// closed standard streams, job control and tight memory.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/listeners.h"
#include "support/peers.h"
#include "support/ports.h"
#include "support/program_test.h"
#include "support/programs.h"
#include "support/texts.h"
#include "support/wine.h"

namespace {

// A program run under strace, for the checks that each message is one
// write(2). The trace goes to a file of the test's own in its working
// folder: it can be far larger than a pipe holds (the thread
// sanitizer's start-up alone writes hundreds of kilobytes), and a full pipe
// would stop the program while the test talks to it.
struct Traced {
    explicit Traced(std::string file) : trace_file(std::move(file)) {}
    Traced(Traced &&) = default;
    ~Traced() { std::remove(trace_file.c_str()); }  // also when a test stops halfway
    std::unique_ptr<Program> program;
    std::string trace_file;
};

// Every write(2) to standard output in TRACE, as strace shows it. Under Wine
// standard output has another descriptor: the one that wrote the program's
// first message.
std::vector<std::string> writes_to_stdout(const std::string &trace)
{
    std::vector<std::string> writes;
    std::string output_fd;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("write(");
        auto comma = line.find(", \"", at);
        if (at == std::string::npos || comma == std::string::npos)
            continue;
        std::string fd = line.substr(at + 6, comma - at - 6);
        auto start = comma + 3, end = line.rfind("\", ");
        std::string shown = end == std::string::npos || end < start ? line : line.substr(start, end - start);
        if (output_fd.empty()) {
            for (const char *first : {"Accepted connection", "You are connected", "Usage:", "Error "}) {
                if (shown.rfind(first, 0) == 0)
                    output_fd = fd;
            }
        }
        if (fd == output_fd)
            writes.push_back(shown);
    }
    return writes;
}

// How many line ends a string shown by strace holds.
int line_ends(std::string shown)
{
    for (std::string::size_type at; (at = shown.find("\\\\")) != std::string::npos;)
        shown.erase(at, 2);
    return occurrences(shown, "\\n");
}

// The line end as strace shows it: CR LF on Windows.
std::string shown_line_end(const std::string &path) { return runs_under_wine(path) ? "\\r\\n" : "\\n"; }

// Starts PATH with ARGS under strace, tracing its writes.
Traced traced(const std::string &path, const std::vector<std::string> &args)
{
    static int runs = 0;
    Traced run("strace-" + std::to_string(getpid()) + "-" + std::to_string(++runs) + ".log");
    std::vector<std::string> words = {"-f", "-qq", "-e", "trace=write", "-e", "signal=none", "-s", "100000",
                                      "-o", run.trace_file};
    for (const auto &word : command_for(path))
        words.push_back(word);
    words.insert(words.end(), args.begin(), args.end());
    // LeakSanitizer cannot work under ptrace; the other sanitizers can.
    run.program = std::make_unique<Program>(STRACE_PATH, words, std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"});
    return run;
}

// The end of a traced run, with the trace as its standard error.
Outcome end_traced(Traced &run)
{
    Outcome ended = run.program->finish();
    std::ifstream trace(run.trace_file);
    ended.err = std::string(std::istreambuf_iterator<char>(trace), std::istreambuf_iterator<char>());
    return ended;
}

// The traced run once it has printed LAST (or after 30 s), with the trace as
// its standard error. Under Wine, strace would go on tracing Wine's own
// helper processes after the program ended: it is told to let go of them
// then, and its status is not the program's.
Outcome finish_traced(Traced &run, const std::string &last)
{
    Program &tracer = *run.program;
    tracer.wait_for_output(last, 1, 30000);
    if (tracer.windows()) {
        tracer.take_output(500);
        kill(tracer.pid(), SIGTERM);
    }
    return end_traced(run);
}

using namespace std::string_literals;
using namespace texts;

// PATH with ARGS, run by the shell after SETUP (redirections, limits).
std::unique_ptr<Program> start_in_shell(const std::string &setup, const std::string &path,
                                        const std::vector<std::string> &args)
{
    // The word after the script becomes $0, so "$@" starts at the program's path and passes each
    // argument on unsplit. The exec puts the program in the shell's own process: it inherits the
    // redirections and limits of SETUP, and the status seen is its own.
    std::vector<std::string> words = {"-c", setup + "; exec \"$@\"", "sh"};
    for (const auto &word : command_for(path))
        words.push_back(word);
    words.insert(words.end(), args.begin(), args.end());
    return std::make_unique<Program>("/bin/sh", words);
}

class ServerRefusedPort : public ProgramTest, public testing::WithParamInterface<const char *> {};

// Binding to port 0 ordinarily lets the system pick a free port; the server must refuse instead,
// with 10049 (WSAEADDRNOTAVAIL) and status 1.
TEST_P(ServerRefusedPort, ReportsTheBindFailureForAPortThatReadsAsZero)
{
    Outcome run = run_program(SERVER_PATH, {GetParam()});
    EXPECT_EQ(run.out, "Error 10049: Error: unable to bind socket\n\n");
    EXPECT_EQ(run.status, 1);
}

// Full-width digits are no digits, also where Windows' "best fit" would read
// them as ASCII ones.
INSTANTIATE_TEST_SUITE_P(PortTexts, ServerRefusedPort,
                         testing::Values("0", "abc", "--help", "65536", "-0", "", "\uff12\uff16\uff10\uff13\uff19"));

using ClientRefusedPort = ProgramTest;

TEST_F(ClientRefusedPort, ReportsAnAddressThatIsNotValidForPortZero)
{
    for (const char *port : {"0", "abc", "65536", "\uff12\uff16\uff10\uff13\uff19"}) {
        Outcome run = run_program(CLIENT_PATH, {"127.0.0.1", port});
        EXPECT_EQ(run.out, "Error 10049: cannot connect to server\n") << port;
        EXPECT_EQ(run.status, 1) << port;
    }
}

// A whole Server run under memcheck loses nothing, not even "possibly":
// its connection threads are joined as their handles close, so none is
// still ending, its own memory held, when the process ends.
using UnderMemcheck = ProgramTest;

TEST_F(UnderMemcheck, ServerRunLeavesNothingBehind)
{
    SKIP_UNDER_WINE(SERVER_PATH, "valgrind runs the POSIX programs only");
#ifdef SANITIZED
    GTEST_SKIP() << "a sanitized program does not run under valgrind";
#endif
    std::uint16_t port = free_port();
    Program server(VALGRIND_PATH, {"-q", "--error-exitcode=1", "--leak-check=full", "--errors-for-leak-kinds=definite,possible",
                                   SERVER_PATH, std::to_string(port)});
    ASSERT_TRUE(wait_until_listening(port, server, 60000)) << server.finish().err;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(port), ANSWER) << "client " << i;
    Outcome run = finish(server);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

using LostOutput = ProgramTest;

TEST_F(LostOutput, ServerStillServesEveryClientAndEndsWithStatus1)
{
    std::uint16_t port = free_port();
    // /dev/full opens normally but fails each write with ENOSPC, so the loss shows only once the
    // server prints.
    auto server = start_in_shell("exec >/dev/full", SERVER_PATH, {std::to_string(port)});
    ASSERT_TRUE(wait_until_listening(port, *server)) << server->finish().err;
    // Several clients in turn show that a lost line does not stop the serving; the loss may appear
    // only in the final status.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(good_exchange(port), ANSWER) << "client " << i;
    Outcome run = finish(*server);
    EXPECT_EQ(run.status, 1);
}

TEST_F(LostOutput, ClientEndsWithStatus1)
{
    ScriptedServer server(Script{{ANSWER}});
    Outcome run = finish(*start_in_shell("exec >/dev/full", CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())}));
    EXPECT_EQ(run.status, 1);
    // The greeting still arrives, so the client went on with the exchange after its output failed.
    EXPECT_EQ(server.received(), GREETING);
}

using PosixOnlyClosedStreams = ProgramTest;
constexpr char CLOSED_STREAMS_ARE_POSIX[] =
    "descriptors 0 to 2 are POSIX's: a Windows program's standard handles are Wine's to make";

// Sockets never take a closed standard descriptor, so the console output
// cannot reach a connection.
TEST_F(PosixOnlyClosedStreams, ServerConnectionsCarryNothingButTheAnswer)
{
    SKIP_UNDER_WINE(SERVER_PATH, CLOSED_STREAMS_ARE_POSIX);
    std::uint16_t port = free_port();
    // POSIX gives a new descriptor the lowest free number, so with 0 and 1 closed a socket could
    // become standard output. Standard error stays open for the failure message below.
    auto server = start_in_shell("exec <&- >&-", SERVER_PATH, {std::to_string(port)});
    ASSERT_TRUE(wait_until_listening(port, *server)) << server->finish().err;
    {
        Connection wrong(port);  // its complaint must not reach the next client
        // The s suffix keeps the zero byte in the string; a plain literal would end before it.
        wrong.send("hello\0"s);
        EXPECT_EQ(wrong.read_to_end(), "");
    }
    // The comparison is with the whole answer, so one stray byte of console output on this
    // connection would fail it.
    EXPECT_EQ(good_exchange(port), ANSWER);
    EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish(*server);
    EXPECT_EQ(run.status, 1);  // its log was lost
}

TEST_F(PosixOnlyClosedStreams, ClientSendsNothingButTheGreeting)
{
    SKIP_UNDER_WINE(CLIENT_PATH, CLOSED_STREAMS_ARE_POSIX);
    ScriptedServer server(Script{{ANSWER}});
    // Only descriptor 1 is closed here, making it the number a new socket would get. The client's
    // own messages would then reach the scripted server along with the greeting.
    Outcome run = finish(*start_in_shell("exec >&-", CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())}));
    EXPECT_EQ(server.received(), GREETING);
    EXPECT_EQ(run.status, 1);
}

using OneWrite = ProgramTest;

TEST_F(OneWrite, EveryServerMessageIsOneWriteOfAWholeLine)
{
    std::uint16_t port = free_port();
    Traced traced_server = traced(SERVER_PATH, {std::to_string(port)});
    // Borrowed: traced_server keeps ownership, and the program is needed until the last check
    // below.
    Program *server = traced_server.program.get();
    ASSERT_TRUE(wait_until_listening(port, *server, 30000)) << end_traced(traced_server).err.substr(0, 2000);
    {
        Connection flood(port);
        // Each byte 0x01 is shown as the four characters \x01, so 4096 of them make 16384
        // characters of escaped text, which must still go out in one write.
        flood.send(std::string(4096, '\x01'));  // the longest complaint there is
        EXPECT_EQ(flood.read_to_end(), "");
    }
    {
        Connection wrong(port);
        // Differs from the greeting only in case, which gives a short complaint beside the long
        // one.
        wrong.send("hello server\0"s);
        EXPECT_EQ(wrong.read_to_end(), "");
    }
    EXPECT_EQ(good_exchange(port), ANSWER);
    Outcome run = finish_traced(traced_server, DOWN);
    EXPECT_EQ(occurrences(run.out, DOWN), 1) << run.out;
    std::vector<std::string> writes = writes_to_stdout(run.err);
    // Equal counts alone would also allow one write with two lines and another with none. The loop
    // below rules that out: each write must hold exactly one line end, and hold it last.
    EXPECT_EQ(static_cast<int>(writes.size()), occurrences(run.out, "\n")) << run.out;
    const std::string line_end = shown_line_end(SERVER_PATH);
    for (const auto &shown : writes) {
        EXPECT_EQ(line_ends(shown), 1) << shown.substr(0, 200);
        EXPECT_EQ(shown.substr(shown.size() - line_end.size()), line_end) << shown.substr(0, 200);
    }
    if (!server->windows()) {
        EXPECT_EQ(run.status, 0) << run.out;
    }
}

TEST_F(OneWrite, ClientMessagesAndUsageAreOneWriteEach)
{
    ScriptedServer server(Script{{ANSWER}});
    Traced client = traced(CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())});
    Outcome run = finish_traced(client, "server says");
    const std::string line_end = shown_line_end(CLIENT_PATH);
    // Comparing the whole list checks the order and the number of writes as well as their text.
    EXPECT_EQ(writes_to_stdout(run.err), (std::vector<std::string>{"You are connected to the server" + line_end,
                                                                   "server says HELLO CLIENT" + line_end}));
    Traced usage_run = traced(CLIENT_PATH, {});
    Outcome usage = finish_traced(usage_run, "Usage:");
    // The trace shows a tab as a backslash and a t, hence the doubled backslash. The usage text
    // has no line end.
    EXPECT_EQ(writes_to_stdout(usage.err), std::vector<std::string>{"Usage:\\t client1 [hostname] [portno]"});
}

using PosixOnlyReceiveBound = ProgramTest;

// Job control must not stretch the receive bound: it is a deadline.
TEST_F(PosixOnlyReceiveBound, StopAndContinueDoNotRestartIt)
{
    SKIP_UNDER_WINE(TEST_CLIENT_PATH, "job control is POSIX's: a Windows program knows no SIGSTOP or SIGCONT");
    ScriptedServer server(Script{{}, true});
    auto started = std::chrono::steady_clock::now();
    Program client(TEST_CLIENT_PATH, {"127.0.0.1", std::to_string(server.port())});
    auto waited = [&] { return std::chrono::steady_clock::now() - started; };
    // Each round lets the client run for about 150 ms and stops it for 20 ms, well within a bound
    // of whole seconds. A wait that started afresh at every SIGCONT would therefore never run out,
    // and the cap of four bounds ends the loop so that the check after it can fail.
    while (client.running() && waited() < std::chrono::seconds(TEST_RECEIVE_TIMEOUT_SECONDS * 4)) {
        usleep(150 * 1000);
        kill(client.pid(), SIGSTOP);
        usleep(20 * 1000);
        kill(client.pid(), SIGCONT);
    }
    // Measured before finish, so that the time spent collecting the output does not count.
    EXPECT_LT(waited(), std::chrono::seconds(TEST_RECEIVE_TIMEOUT_SECONDS * 2)) << "the bound started again";
    Outcome run = finish(client);
    // Running out of time is reported as an empty answer and is no failure of the client.
    EXPECT_EQ(run.out, CONNECTED + server_says(""));
    EXPECT_EQ(run.status, 0);
}

using PosixOnlyTightMemory = ProgramTest;

// Under an address-space limit nothing aborts and nothing reaches standard
// error: a failed allocation is the operation's failure.
TEST_F(PosixOnlyTightMemory, NeitherProgramAbortsAtAnyLimit)
{
    SKIP_UNDER_WINE(SERVER_PATH, "an address-space limit would bound Wine itself, which needs far more than a program");
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
#ifdef COVERAGE_COUNTERS
    GTEST_SKIP() << "the coverage runtime's start-up does not fit the tightest limits";
#endif
    int runs_that_started = 0;
    // The limits are in KiB and go from 1000 to 8000 in steps of 250, 29 in all, to make
    // allocations fail at different points of a run.
    for (int limit_kib = 1000; limit_kib <= 8000; limit_kib += 250) {
        std::string limit = "ulimit -v " + std::to_string(limit_kib);
        // Run without arguments, the client only prints its usage and ends with status 1, so this
        // run also tells whether a program can be loaded at this limit.
        Outcome usage = start_in_shell(limit, CLIENT_PATH, {})->finish();
        if (usage.err.find("error while loading") != std::string::npos || usage.status == 127)
            continue;  // below what the loader needs: the program never ran
        runs_that_started++;
        EXPECT_EQ(usage.err, "") << limit;
        EXPECT_EQ(usage.status, 1) << limit;

        ScriptedServer scripted(Script{{ANSWER}});
        Outcome client = start_in_shell(limit, CLIENT_PATH, {"127.0.0.1", std::to_string(scripted.port())})->finish();
        EXPECT_EQ(client.err, "") << limit;
        // Either status is right, since memory may or may not suffice for the exchange; any other
        // end fails.
        EXPECT_TRUE(client.status == 0 || client.status == 1) << limit << ": " << client.status;

        std::uint16_t port = free_port();
        auto server = start_in_shell(limit, SERVER_PATH, {std::to_string(port)});
        // A server too short of memory to listen is accepted: the clients are skipped and only its
        // end is checked.
        if (wait_until_listening(port, *server, 5000)) {
            for (int i = 0; i < 3; i++) {
                Connection peer(port);
                peer.send(GREETING);
                // The answer is not compared, because a connection may fail for lack of memory;
                // what matters is that the server lives through it.
                peer.read_to_end(5000);
            }
        }
        Outcome run = server->finish(20000);
        EXPECT_EQ(run.err, "") << limit;
        EXPECT_TRUE(run.status == 0 || run.status == 1) << limit << ": " << run.status << "\n" << run.out;
    }
    // Without this, a machine whose loader needs more than every limit would pass the test with
    // nothing checked.
    EXPECT_GT(runs_that_started, 0);
}

}  // namespace
