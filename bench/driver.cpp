// Measures the project's Client and Server side by side with plain C
// baselines doing the same system calls, and prints one table.
//
//   bench_driver [RUNS]     (RUNS whole program runs per figure, 101 by default)
#include "bench/exchange.h"

#include "support/ports.h"

#include <algorithm>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Whether something listens on PORT, as the kernel lists it.
bool listening_on(std::uint16_t port)
{
    // Each line: slot, local address:port in hexadecimal, remote, state
    // (0A for LISTEN), ...
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        auto colon = local.find(':');
        if (state == "0A" && colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

// Waits until something listens on PORT, as the kernel lists it.
void wait_listening(std::uint16_t port)
{
    for (int waited = 0; waited < 5000; waited++) {
        if (listening_on(port))
            return;
        usleep(1000);
    }
    std::fprintf(stderr, "nothing listens on port %u\n", port);
    std::exit(1);
}

pid_t start(const std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (const auto &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void check_exit(int status)
{
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measured run failed (status %d)\n", status);
        std::exit(2);
    }
}

// Waits for PID; its wall time since STARTED, in milliseconds.
double finish(pid_t pid, Clock::time_point started)
{
    int status;
    waitpid(pid, &status, 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    check_exit(status);
    return ms;
}

// Starts WORDS under ptrace, stopping it when it exits so that its peak
// resident memory can be read while its memory is still there. (The kernel's
// own maxrss of a spawned child also counts the parent's memory.)
pid_t start_traced(const std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (const auto &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);  // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    return pid;
}

long peak_kib_of(pid_t pid)
{
    FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    long kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    }
    if (status != nullptr)
        std::fclose(status);
    return kib;
}

// Waits for a traced PID to end; its peak resident memory in KiB.
long finish_traced(pid_t pid)
{
    long kib = 0;
    for (;;) {
        int status;
        waitpid(pid, &status, 0);
        if (!WIFSTOPPED(status)) {
            check_exit(status);
            return kib;
        }
        int signal_to_pass = WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            kib = peak_kib_of(pid);
            signal_to_pass = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(signal_to_pass)));
    }
}

// One client connection that keeps trying until the server listens, so
// that no connection of the server is spent on finding out; false when no
// server took it within GREET_BOUND, a server that never started.
constexpr auto GREET_BOUND = std::chrono::seconds(10);

bool greet(std::uint16_t port)
{
    auto deadline = Clock::now() + GREET_BOUND;
    do {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            send(fd, "HELLO SERVER", 13, MSG_NOSIGNAL);
            char answer[64];
            while (recv(fd, answer, sizeof answer, 0) > 0) {
            }
            close(fd);
            return true;
        }
        close(fd);
        usleep(50);
    } while (Clock::now() < deadline);
    return false;
}

std::vector<std::string> client_words(const std::string &client, std::uint16_t port)
{
    return {client, "127.0.0.1", std::to_string(port)};
}

// Three clients at once; the benchmark stops when a server never listened,
// since every figure after it would be wrong.
void greet_three(std::uint16_t port)
{
    bool greeted[3] = {};
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; i++)
        clients.emplace_back([&greeted, i, port] { greeted[i] = greet(port); });
    for (auto &client : clients)
        client.join();
    for (bool done : greeted) {
        if (!done) {
            std::fprintf(stderr, "no server took a connection on port %u within %lld s: it did not start\n",
                         static_cast<unsigned>(port), static_cast<long long>(GREET_BOUND.count()));
            std::exit(1);
        }
    }
}

double client_ms(const std::string &client, std::uint16_t port)
{
    auto started = Clock::now();
    return finish(start(client_words(client, port)), started);
}

double client_kib(const std::string &client, std::uint16_t port)
{
    return static_cast<double>(finish_traced(start_traced(client_words(client, port))));
}

double server_ms(const std::string &server)
{
    std::uint16_t port = free_port();
    auto started = Clock::now();
    pid_t pid = start({server, std::to_string(port)});
    greet_three(port);
    return finish(pid, started);
}

double server_kib(const std::string &server)
{
    std::uint16_t port = free_port();
    pid_t pid = start_traced({server, std::to_string(port)});
    greet_three(port);
    return static_cast<double>(finish_traced(pid));
}

// Instructions of one client run as callgrind counts them; 0 without valgrind.
long long client_instructions(const std::string &client, std::uint16_t port)
{
    std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null " + client + " 127.0.0.1 " +
                          std::to_string(port) + " 2>&1 >/dev/null";
    FILE *output = popen(command.c_str(), "r");
    if (output == nullptr)
        return 0;
    long long collected = 0;
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        const char *at = std::strstr(line, "Collected : ");
        if (at != nullptr)
            collected = std::atoll(at + std::strlen("Collected : "));
    }
    pclose(output);
    return collected;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The medians of RUNS measurements of each, taken in turn so that drift in
// the machine's load touches both alike.
void compare(int runs, const std::function<double()> &project, const std::function<double()> &baseline,
             double *medians)
{
    std::vector<double> figures[2];
    for (int i = 0; i < runs; i++) {
        figures[0].push_back(project());
        figures[1].push_back(baseline());
    }
    medians[0] = median(figures[0]);
    medians[1] = median(figures[1]);
}

// Median time of one in-process exchange, in microseconds.
double exchange_us(int runs, bool (*exchange)(std::uint16_t), std::uint16_t port)
{
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        auto started = Clock::now();
        if (!exchange(port)) {
            std::fprintf(stderr, "an in-process exchange was not answered\n");
            std::exit(2);
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    return median(times);
}

void row(const char *figure, double project, double baseline, double target, int decimals = 3)
{
    double ratio = project / baseline;
    char limit[32] = "";
    if (target > 0)
        std::snprintf(limit, sizeof limit, "%.2f %s", target, ratio <= target ? "met" : "MISSED");
    std::printf("| %-34s | %12.*f | %12.*f | %5.2f | %-11s |\n", figure, decimals, project, decimals, baseline, ratio,
                limit);
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    signal(SIGPIPE, SIG_IGN);

    // A baseline server that answers every client, for the client figures.
    std::uint16_t port = free_port();
    pid_t peer = start({BASELINE_SERVER, std::to_string(port), "0"});
    wait_listening(port);

    long long instructions[2] = {client_instructions(CLIENT, port), client_instructions(BASELINE_CLIENT, port)};

    int memory_runs = std::max(1, runs / 10);
    double client_time[2], client_memory[2];
    compare(runs, [&] { return client_ms(CLIENT, port); }, [&] { return client_ms(BASELINE_CLIENT, port); },
            client_time);
    compare(memory_runs, [&] { return client_kib(CLIENT, port); }, [&] { return client_kib(BASELINE_CLIENT, port); },
            client_memory);
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);

    double server_time[2], server_memory[2];
    compare(runs, [] { return server_ms(SERVER); }, [] { return server_ms(BASELINE_SERVER); }, server_time);
    compare(memory_runs, [] { return server_kib(SERVER); }, [] { return server_kib(BASELINE_SERVER); },
            server_memory);

    std::uint16_t layer_port = free_port(), posix_port = free_port();
    if (!layer_server_start(layer_port) || !posix_server_start(posix_port)) {
        std::fprintf(stderr, "cannot start the in-process servers\n");
        return 2;
    }
    int exchanges = runs * 20;
    exchange_us(exchanges / 10, layer_exchange_once, layer_port);  // warm-up
    exchange_us(exchanges / 10, posix_exchange_once, posix_port);
    double layer_us = exchange_us(exchanges, layer_exchange_once, layer_port);
    double posix_us = exchange_us(exchanges, posix_exchange_once, posix_port);

    std::printf("Medians of %d runs of each program (%d for memory) and of %d in-process exchanges of each kind.\n\n",
                runs, memory_runs, exchanges);
    std::printf("| %-34s | %12s | %12s | %5s | %-11s |\n", "figure", "project", "baseline", "ratio", "target");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(7, '-').c_str(), std::string(13, '-').c_str());
    if (instructions[0] > 0 && instructions[1] > 0)
        row("Client instructions (callgrind)", static_cast<double>(instructions[0]),
            static_cast<double>(instructions[1]), 1.05, 0);
    else
        std::printf("| %-34s | %12s | %12s | %5s | %-11s |\n", "Client instructions (callgrind)", "n/a", "n/a", "", "no valgrind");
    row("Client wall time (ms)", client_time[0], client_time[1], 1.2);
    row("Client peak resident memory (KiB)", client_memory[0], client_memory[1], 1.25, 0);
    row("Server wall time, 3 clients (ms)", server_time[0], server_time[1], 1.2);
    row("Server peak resident memory (KiB)", server_memory[0], server_memory[1], 1.25, 0);
    row("In-process exchange (us)", layer_us, posix_us, 0, 1);
    return 0;
}
