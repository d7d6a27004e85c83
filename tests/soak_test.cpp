// Many whole Server runs, each with three clients that connect at the same
// time and behave in ways drawn at random. SOAK_SEED picks another seed
// (run i uses seed SOAK_SEED + i), SOAK_RUNS another number of runs.
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/peers.h"
#include "support/servers.h"
#include "support/texts.h"
#include "support/programs.h"

namespace {

using namespace std::string_literals;
using namespace texts;

enum Kind { GOOD, WRONG, EMPTY, SPLIT, RESET_AFTER_SENDING, FLOOD, BINARY, KINDS };
const char *const KIND_NAMES[] = {"good", "wrong", "empty", "split", "reset", "flood", "binary"};

struct Client {
    Kind kind;
    std::string first, second;  // sent in two pieces when SECOND is not empty
    std::string received;
};

Client draw(std::mt19937 &random)
{
    static const char *const wrong_texts[] = {"hello server", "HELLO SERVER\n", " HELLO SERVER", "HELLO  SERVER",
                                              "HELLO SERVE", "HELLO CLIENT", "GET / HTTP/1.0\r\n\r\n"};
    Client client{static_cast<Kind>(random() % KINDS), "", "", ""};
    switch (client.kind) {
    case GOOD:
        client.first = GREETING;
        break;
    case WRONG:
        client.first = wrong_texts[random() % std::size(wrong_texts)] + "\0"s;
        break;
    case EMPTY:
        break;
    case SPLIT: {
        std::size_t cut = 1 + random() % 11;
        client.first = GREETING.substr(0, cut);
        client.second = GREETING.substr(cut);
        break;
    }
    case RESET_AFTER_SENDING:
        client.first = random() % 2 ? GREETING : "HELLO\0"s;
        break;
    case FLOOD:
        client.first = std::string(4096 + random() % 8192, static_cast<char>('A' + random() % 26));
        break;
    case BINARY:
        client.first.resize(1 + random() % 64);
        for (char &byte : client.first)
            byte = static_cast<char>(random() % 256);
        client.first[0] = static_cast<char>(0x80 | random());  // never the greeting
        break;
    default:
        break;
    }
    return client;
}

void play(Client &client, std::uint16_t port)
{
    Connection connection(port);  // throws when it cannot connect: the run then fails
    if (!client.first.empty())
        connection.send(client.first);
    if (!client.second.empty()) {
        // Mostly long enough for the server's one receive to take the first
        // piece alone; on a busy machine both may arrive together, and the
        // checks take either outcome.
        usleep(500 * 1000);
        connection.send(client.second);
    }
    if (client.kind == RESET_AFTER_SENDING) {
        connection.reset();
        return;
    }
    if (client.kind == EMPTY)
        connection.close_sending();
    client.received = connection.read_to_end(60000);
}

// One whole run; what went wrong, or "".
std::string soak_run(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Client> clients = {draw(random), draw(random), draw(random)};

    StartedServer started = start_server(SERVER_PATH, [](std::uint16_t p) { return std::to_string(p); });
    if (started.program == nullptr)
        return "the server did not listen: " + started.failure;
    Program &server = *started.program;
    std::uint16_t port = started.port;
    std::vector<std::thread> threads;
    std::string errors[3];
    for (std::size_t i = 0; i < clients.size(); i++) {
        threads.emplace_back([&clients, &errors, i, port] {
            try {
                play(clients[i], port);
            } catch (const std::exception &error) {
                errors[i] = error.what();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (const auto &error : errors) {
        if (!error.empty())
            return "a client could not play: " + error;
    }
    // Windows never hands over a connection that its peer reset before it
    // was taken, nor does the layer: good clients stand in for those, as a
    // user would retry. Each client's accept line is out before its
    // exchange ends, so the count says how many are missing, unless a client
    // that reset still waits to be taken or passed over: then the third
    // accept may go to it, and the stand-in is never taken.
    for (int stand_ins = 0; stand_ins < 3 && occurrences(server.output_now(), ACCEPTED) < 3; stand_ins++) {
        Client extra{GOOD, GREETING, "", ""};
        try {
            play(extra, port);
        } catch (const std::exception &) {
            break;  // refused: the listener closed with the third accept
        }
        if (extra.received.empty())
            break;  // left waiting until the server ended: the third accept went to another
        if (extra.received != ANSWER)
            return "a stand-in client got " + std::to_string(extra.received.size()) + " bytes";
    }
    Outcome run = server.finish();

    std::ostringstream problems;
    std::string ending = "Thread 0 terminou: codigo=0\nThread 1 terminou: codigo=0\nThread 2 terminou: codigo=0\n"
                         "Server is down\n";
    if (run.status != 0)
        problems << "exit status " << run.status << "; ";
    if (!run.err.empty())
        problems << "standard error: " << run.err << "; ";
    if (run.out.size() < ending.size() || run.out.compare(run.out.size() - ending.size(), ending.size(), ending) != 0 ||
        occurrences(run.out, "Last thread to finish was thread #") != 1)
        problems << "no final report; ";
    if (occurrences(run.out, ACCEPTED) != 3)
        problems << "not three accept lines; ";
    int refused = 0, maybe = 0;
    std::map<std::string, int> first_pieces;  // the complaints that split greetings must have had
    for (std::size_t i = 0; i < clients.size(); i++) {
        const Client &client = clients[i];
        if (client.kind == RESET_AFTER_SENDING) {
            maybe++;
            continue;
        }
        // A split greeting is refused with its first piece, or, when both
        // pieces arrived together, answered as a whole greeting.
        bool whole = client.kind == GOOD || (client.kind == SPLIT && client.received == ANSWER);
        refused += !whole;
        if (client.kind == SPLIT && !whole)
            first_pieces[complaint(client.first)]++;
        std::string expected = whole ? ANSWER : "";
        if (client.received != expected)
            problems << KIND_NAMES[client.kind] << " client " << i << " got " << client.received.size()
                     << " bytes; ";
    }
    for (const auto &[line, count] : first_pieces) {
        if (occurrences(run.out, line) < count)
            problems << "no complaint with the first piece of a split greeting (" << line.substr(COMPLAINT.size())
                     << "); ";
    }
    int complaints = occurrences(run.out, COMPLAINT);
    if (complaints < refused || complaints > refused + maybe)
        problems << complaints << " complaints for " << refused << " refused clients; ";
    std::string found = problems.str();
    if (!found.empty()) {
        found += "clients:";
        for (const auto &client : clients)
            found += std::string(" ") + KIND_NAMES[client.kind];
        found += "; server printed:\n" + run.out.substr(0, 2000);
    }
    return found;
}

// The setting NAME from the environment, FALLBACK when unset; false, with
// the test failed and the setting named, when it is no number from LOWEST
// to HIGHEST: a typing error must not become a soak of no runs, or of
// endless ones.
bool setting(const char *name, unsigned lowest, unsigned highest, unsigned fallback, unsigned *value)
{
    const std::string given = environment(name);
    const char *text = given.c_str();
    if (given.empty()) {
        *value = fallback;
        return true;
    }
    unsigned long long read = 0;
    const char *end = text + given.size();
    auto [stop, error] = std::from_chars(text, end, read);
    if (error != std::errc() || stop != end || read < lowest || read > highest) {
        ADD_FAILURE() << name << "=" << text << " is not a number from " << lowest << " to " << highest;
        return false;
    }
    *value = static_cast<unsigned>(read);
    return true;
}

// The command that replays the run of SEED alone as this one ran it: the
// Windows build's settings too, when it ran one.
std::string replay_command(unsigned seed)
{
    std::string command;
    const std::string windows = environment("GREETING_WINDOWS");
    if (!windows.empty())
        command += "GREETING_WINDOWS='" + windows + "' ";
    command += "SOAK_SEED=" + std::to_string(seed) + " SOAK_RUNS=1 ";
    char self[4096] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    command += length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string("soak_test");
    return command;
}

TEST(Soak, ServerRunsWithRandomClientsEndCleanly)
{
    unsigned seed, runs;
    if (!setting("SOAK_SEED", 0, UINT_MAX, 20261218, &seed) || !setting("SOAK_RUNS", 1, 1000000, 300, &runs))
        return;
    const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));

    std::atomic<unsigned> next{0};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; w++) {
        pool.emplace_back([&] {
            for (unsigned i; (i = next++) < runs;) {
                std::string problem;
                try {
                    problem = soak_run(seed + i);
                } catch (const std::exception &error) {  // a failure of the run, never the end of the process
                    problem = std::string("the run could not go on: ") + error.what();
                }
                if (!problem.empty()) {
                    std::lock_guard<std::mutex> lock(failures_mutex);
                    failures.push_back("run with seed " + std::to_string(seed + i) + " (replay: " +
                                       replay_command(seed + i) + "): " + problem);
                }
            }
        });
    }
    for (auto &worker : pool)
        worker.join();
    for (const auto &failure : failures)
        ADD_FAILURE() << failure;
    std::printf("soak: %u runs from seed %u, %zu failed\n", runs, seed, failures.size());
}

}  // namespace
