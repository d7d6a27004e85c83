/*
 * Runs a program as a child process and gathers what it prints and how it ends. The Program
 * constructor builds the command, the environment and two pipes, then spawns the child; from then
 * on read_some is the one place that takes bytes from the pipes into out_ and err_, and the
 * waiting methods call it in loops bounded by a deadline or by the pipes falling silent. running()
 * collects the exit status and sets reaped_, after which pid_ is neither waited for nor signalled
 * again. The environment variable GREETING_WINDOWS can swap in other programs.
 */
#include "support/program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/backstops.h"
#include "support/environment.h"
#include "support/wine.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline)
{
    // A deadline already past gives 0, not a negative number, which poll would take as a wait
    // without end.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

const WindowsBuild *windows_build()
{
    // Parsed on the first call and kept; should the parsing throw, the next call tries again.
    static const std::unique_ptr<WindowsBuild> named = []() -> std::unique_ptr<WindowsBuild> {
        const std::string windows = environment("GREETING_WINDOWS");
        if (windows.empty())
            return nullptr;
        std::vector<std::string> fields;
        std::istringstream text(windows);
        for (std::string field; std::getline(text, field, '|');)
            fields.push_back(field);
        // "D|L|H" gives three fields and an empty WHICH; "D|L|H|server" gives four. "D|L|H|" also
        // counts as three, since getline yields no field after a final separator.
        if (fields.size() < 3 || fields.size() > 4 || (fields.size() == 4 && fields[3] != "client" && fields[3] != "server"))
            throw std::runtime_error(std::string("GREETING_WINDOWS is not DIR|LOADER|HOME[|client|server]: ") + windows);
        return std::make_unique<WindowsBuild>(
            WindowsBuild{fields[0], fields[1], fields[2], fields.size() == 4 ? fields[3] : ""});
    }();
    return named.get();
}

ProgramsUnderTest programs_under_test(const ProgramsUnderTest &built)
{
    ProgramsUnderTest programs = built;
    const WindowsBuild *windows = windows_build();
    // An empty WHICH passes both tests, so all four paths are replaced; "client" passes only this
    // one and leaves the built server pair.
    if (windows != nullptr && windows->which != "server") {
        programs.client = windows->dir + "/bin/Client.exe";
        programs.test_client = windows->dir + "/bin-testbuild/Client.exe";
    }
    if (windows != nullptr && windows->which != "client") {
        programs.server = windows->dir + "/bin/Server.exe";
        programs.test_server = windows->dir + "/bin-testbuild/Server.exe";
    }
    return programs;
}

namespace {

// The environment of a child: this process's, with each of CHANGES
// (NAME=VALUE) in place of an inherited entry of the same name.
std::vector<std::string> child_environment(const std::vector<std::string> &changes)
{
    // An entry without "=" is its own name, as substr then takes the whole of it.
    auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; entry++) {
        std::string inherited = *entry;
        bool replaced = std::any_of(changes.begin(), changes.end(),
                                    [&](const std::string &change) { return name_of(change) == name_of(inherited); });
        if (!replaced)
            entries.push_back(inherited);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

// A pipe as two owned ends.
void make_pipe(Descriptor &read_end, Descriptor &write_end)
{
    int ends[2];
    // Close-on-exec keeps the parent's ends out of the children. A child holding a stray write end
    // would keep the reader from ever seeing end of file. The copies that dup2 makes at 1 and 2
    // lose the flag and so survive the exec.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
}

}  // namespace

Program::Program(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env,
                 const OutputPipe &output, Run run)
    : read_at_most_(output.read_at_most)
{
    Descriptor out_write, err_write;
    make_pipe(out_pipe_, out_write);
    make_pipe(err_pipe_, err_write);
    // The kernel may round the size up, so wait_until_output_full asks the pipe for its real
    // capacity.
    if (output.capacity > 0 && fcntl(out_write.get(), F_SETPIPE_SZ, output.capacity) < 0)
        throw std::runtime_error(std::string("cannot size the output pipe: ") + std::strerror(errno));
    if (output.nonblocking && fcntl(out_write.get(), F_SETFL, fcntl(out_write.get(), F_GETFL) | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the output pipe non-blocking");

    // Also a Windows program started through the shell.
    windows_ = runs_under_wine(path) || std::any_of(args.begin(), args.end(), runs_under_wine);
    std::vector<std::string> words = command_for(path, run);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must stay unchanged until the spawn;
    // entries and envp are tied in the same way.
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> entries = child_environment(env);
    std::vector<char *> envp;
    for (auto &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    // A group of its own, so that an end by force ends what it started too
    // (a whole Windows run is Wine under the runner).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's own pid, which is why kill(-pid_)
    // reaches the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawn returns the error number itself and does not search PATH, so the first word must
    // be a path.
    int result = posix_spawn(&pid_, words[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(result));
    // The mode belongs to the open pipe end, which this copy shares with the child's descriptor 1.
    // While it is kept, standard output cannot reach end of file.
    if (output.nonblocking)
        out_write_kept_ = std::move(out_write);
}

namespace {
std::atomic<int> killed{0};
}

Program::~Program()
{
    // running() comes first because it reaps a child that has already ended; only one still alive
    // is killed and counted.
    if (running()) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        killed++;
    }
}

int Program::killed_at_end() { return killed; }

// Reads whatever either pipe has within TIMEOUT_MS; false once both are closed.
bool Program::read_some(int timeout_ms)
{
    if (!out_pipe_.open() && !err_pipe_.open())
        return false;
    pollfd fds[2] = {{out_pipe_.get(), POLLIN, 0}, {err_pipe_.get(), POLLIN, 0}};
    // A timeout or an interrupted poll also returns true: the pipes are not closed, and callers
    // watch their own deadlines.
    if (poll(fds, 2, timeout_ms) <= 0)
        return true;
    Descriptor *ends[2] = {&out_pipe_, &err_pipe_};
    std::string *texts[2] = {&out_, &err_};
    for (int i = 0; i < 2; i++) {
        // Any event counts, not just POLLIN: a hang-up alone must lead to the read that returns 0
        // and closes our end.
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        char buffer[8192];
        std::size_t most = read_at_most_ > 0 ? static_cast<std::size_t>(read_at_most_) : sizeof buffer;
        ssize_t n = read(fds[i].fd, buffer, std::min(most, sizeof buffer));
        if (n > 0) {
            texts[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // End of file or a real error closes this end; a read broken off by a signal leaves it
            // open for the next call.
            ends[i]->reset();
        }
    }
    if (read_at_most_ > 0)
        usleep(1000);  // a slow reader
    // Done on the whole text after each read, so a CR at the end of one read still meets its LF
    // from the next.
    normalise_line_ends();
    return true;
}

// The C runtime on Windows ends lines with CR LF; the tests read LF. No
// program prints a CR of its own, since peer text is shown escaped.
void Program::normalise_line_ends()
{
    if (!windows_)
        return;
    // Each search starts from the beginning, so a run of CRs before an LF goes entirely: CR CR LF
    // becomes CR LF, then LF.
    for (std::string::size_type at; (at = out_.find("\r\n")) != std::string::npos;)
        out_.erase(at, 1);
}

int occurrences(const std::string &text, const std::string &part)
{
    int found = 0;
    // Moving on by the length of PART avoids overlaps: "aa" stands twice in "aaaa", at 0 and 2.
    // PART must not be empty, or the search would not advance.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        found++;
    return found;
}

std::string repeated(const std::string &part, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += part;
    return all;
}

bool Program::wait_for_output(const std::string &text, int count, int timeout_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(backstop_ms(timeout_ms));
    // Counts over all output so far, including what earlier calls read. The count is checked
    // before the pipe's state, so text that came just before the close still succeeds.
    while (occurrences(out_, text) < count) {
        if (!out_pipe_.open() || Clock::now() >= deadline)
            return false;
        read_some(remaining_ms(deadline));
    }
    return true;
}

const std::string &Program::output_now()
{
    for (;;) {
        std::size_t before = out_.size() + err_.size();
        // A read without waiting that adds nothing to either text means the pipes are empty for
        // now.
        if (!read_some(0) || out_.size() + err_.size() == before)
            return out_;
    }
}

bool Program::wait_until_output_full(int timeout_ms)
{
    int capacity = fcntl(out_pipe_.get(), F_GETPIPE_SZ);
    return capacity > 0 && wait_until([&] {
               int held = 0;
               return ioctl(out_pipe_.get(), FIONREAD, &held) == 0 && held >= capacity;
           }, timeout_ms);
}

bool Program::running()
{
    if (reaped_)
        return false;
    int status;
    // waitpid gives 0 while the child runs and its pid just once, so the result is stored. An end
    // by signal becomes status -1.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !reaped_;
}

Outcome Program::finish(int timeout_ms)
{
    timeout_ms = backstop_ms(timeout_ms);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Slices of at most 10 ms let the loop notice the program's end even when another process
    // keeps the pipes open.
    while (running() && (out_pipe_.open() || err_pipe_.open()) && Clock::now() < deadline)
        read_some(std::min(remaining_ms(deadline), 10));
    // Reached while running only if both pipes closed early or time is up.
    while (running() && Clock::now() < deadline)
        usleep(1000);
    // Let go before the draining below, which could otherwise not see the end of standard output.
    if (out_write_kept_.open() && !running()) {
        still_nonblocking_ = (fcntl(out_write_kept_.get(), F_GETFL) & O_NONBLOCK) != 0;
        out_write_kept_.reset();
    }
    // What it wrote before it ended. Another process may hold the pipes
    // open (a wineserver that the program started), so a pause ends the
    // reading as well as the pipes' end.
    for (auto drained = Clock::now() + std::chrono::milliseconds(200);
         (out_pipe_.open() || err_pipe_.open()) && Clock::now() < drained;)
        read_some(10);
    if (running()) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Marks the child as dealt with, so the destructor neither signals it again nor adds it to
        // killed_at_end().
        reaped_ = true;
        status_ = -1;
        err_ += "[killed: still running after " + std::to_string(timeout_ms) + " ms]";
    }
    return Outcome{status_, out_, err_};
}

Outcome run_program(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    Outcome run = Program(path, args, env, {}, Run::whole).finish();
    // The runner's notes of a run made again are the harness's to show,
    // not the program's standard error.
    std::string kept;
    std::istringstream lines(run.err);
    // At eof the last line had no line end, so none is added: "a\nb" and "a\n" both come back
    // unchanged.
    for (std::string line; std::getline(lines, line);) {
        if (runs_under_wine(path) && line.rfind(WINE_RUN_NOTE, 0) == 0)
            std::printf("%s\n", line.c_str());
        else
            kept += line + (lines.eof() ? "" : "\n");
    }
    run.err = kept;
    return run;
}
