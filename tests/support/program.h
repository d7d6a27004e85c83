// Runs one of the project's programs as a child process, its standard
// output and standard error each on a pipe of their own.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

class Program {
public:
    // Starts PATH with ARGS (not counting the program's name); ENV adds
    // NAME=VALUE entries to this process's environment.
    Program(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Reads standard output until it holds TEXT COUNT times; false after
    // TIMEOUT_MS or when the program closed its output first.
    bool wait_for_output(const std::string &text, int count = 1, int timeout_ms = 10000);
    // Whether the program is still running.
    bool running();
    pid_t pid() const { return pid_; }
    // Waits for the end (killing the program after TIMEOUT_MS) and gives
    // everything it printed.
    Outcome finish(int timeout_ms = 60000);

private:
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string out_;
    std::string err_;
};

// How many times PART stands in TEXT, without overlaps.
int occurrences(const std::string &text, const std::string &part);

Outcome run_program(const std::string &path, const std::vector<std::string> &args,
                    const std::vector<std::string> &env = {});
