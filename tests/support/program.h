// Runs one of the project's programs as a child process, its standard
// output and standard error each on a pipe of their own.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "support/descriptors.h"
#include "support/wine.h"

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The Windows build whose programs are under test, when
// GREETING_WINDOWS="DIR|LOADER|HOME[|WHICH]" names one: its programs in
// DIR/bin and DIR/bin-testbuild, run by Wine's LOADER through
// tests/wine_run.sh, in the prefix and temporary folder under HOME. WHICH, "client" or "server", takes that
// program alone from it, for a run of each platform's program against the
// other's. A single variable, since test discovery cannot carry a list.
// Read once per process; null when none is named.
struct WindowsBuild {
    std::string dir, loader, home, which;
};
const WindowsBuild *windows_build();

// The programs under test: the build's own (BUILT, which each test program
// has compiled in), or those that the Windows build stands in for.
struct ProgramsUnderTest {
    std::string client, server, test_client, test_server;
};
ProgramsUnderTest programs_under_test(const ProgramsUnderTest &built);

// How a program's standard output pipe is made and read; the defaults are
// the system's pipe, read as fast as it fills.
struct OutputPipe {
    int capacity = 0;          // bytes, 0 for the system's default
    bool nonblocking = false;  // the program's end non-blocking, as a parent may leave it
    int read_at_most = 0;      // when not 0: bytes read at a time, with a pause between
};

class Program {
public:
    // Starts PATH with ARGS (not counting the program's name); ENV holds
    // NAME=VALUE entries that replace or add to this process's environment.
    // A Windows program RUN whole has its output only at its end.
    Program(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env = {},
            const OutputPipe &output = {}, Run run = Run::live);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Reads standard output until it holds TEXT COUNT times; false after
    // TIMEOUT_MS or when the program closed its output first.
    bool wait_for_output(const std::string &text, int count = 1, int timeout_ms = 10000);
    // Takes in what the program printed within TIMEOUT_MS, so that its
    // pipes never fill while a test waits on something else.
    void take_output(int timeout_ms) { read_some(timeout_ms); }
    // Everything the program has printed so far, without waiting for more.
    const std::string &output_now();
    // Waits, reading nothing, until the output pipe is full: the program
    // then meets a pipe that takes no more. False after TIMEOUT_MS.
    bool wait_until_output_full(int timeout_ms = 60000);
    // Whether the program is still running.
    bool running();
    pid_t pid() const { return pid_; }
    bool windows() const { return windows_; }
    // Waits for the end (killing the program after TIMEOUT_MS) and gives
    // everything it printed.
    Outcome finish(int timeout_ms = 60000);
    // How many programs were killed by their owner's end, still running.
    static int killed_at_end();
    // For a non-blocking output pipe, once finished: whether its end was
    // still non-blocking when the program had ended, its mode as the parent
    // left it.
    bool output_still_nonblocking() const { return still_nonblocking_; }

private:
    bool read_some(int timeout_ms);
    void normalise_line_ends();

    bool windows_ = false;  // its line ends are CR LF
    int read_at_most_ = 0;

    pid_t pid_ = -1;
    Descriptor out_pipe_;
    Descriptor err_pipe_;
    Descriptor out_write_kept_;  // a non-blocking pipe's other end, to read its mode at the end
    bool still_nonblocking_ = false;
    int status_ = -1;
    bool reaped_ = false;
    std::string out_;
    std::string err_;
};

// How many times PART stands in TEXT, without overlaps.
int occurrences(const std::string &text, const std::string &part);
// PART, TIMES over.
std::string repeated(const std::string &part, int times);

// A whole run of PATH; a Windows program that Wine failed is run again
// by the runner, whose notes go to standard output.
Outcome run_program(const std::string &path, const std::vector<std::string> &args,
                    const std::vector<std::string> &env = {});
