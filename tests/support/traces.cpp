/*
 * Runs a program under strace and picks its messages out of the trace. A run is started with its
 * trace going to a file, then ended, which puts that file's text in the outcome's standard error;
 * the text can then be split into the writes to standard output, still escaped as strace shows
 * them.
 */
#include "support/traces.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "support/wine.h"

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
        // In 7 write(1, "Usage:", 6) = 6 this is the "1" between the bracket and the comma.
        std::string fd = line.substr(at + 6, comma - at - 6);
        auto start = comma + 3, end = line.rfind("\", ");
        std::string shown = end == std::string::npos || end < start ? line : line.substr(start, end - start);
        // The first known message settles the descriptor; writes before it are left out, even
        // those to the same descriptor.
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

int line_ends(std::string shown)
{
    // Escaped backslashes go first: a printed backslash followed by the letter n is shown as \\n,
    // and would otherwise count as a line end.
    for (std::string::size_type at; (at = shown.find("\\\\")) != std::string::npos;)
        shown.erase(at, 2);
    return occurrences(shown, "\\n");
}

std::string shown_line_end(const std::string &path) { return runs_under_wine(path) ? "\\r\\n" : "\\n"; }

Traced traced(const std::string &path, const std::vector<std::string> &args)
{
    // With the process id, the counter gives each run a file of its own, also when test processes
    // share a folder.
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

Outcome end_traced(Traced &run)
{
    // The program must have ended before the file is read, or the trace could be cut short.
    Outcome ended = run.program->finish();
    std::ifstream trace(run.trace_file);
    ended.err = std::string(std::istreambuf_iterator<char>(trace), std::istreambuf_iterator<char>());
    return ended;
}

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

