// The programs run under strace, for the checks that each message is one
// write(2).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/program.h"

// Every write(2) to standard output in TRACE, as strace shows it. Under Wine
// standard output has another descriptor: the one that wrote the program's
// first message.
std::vector<std::string> writes_to_stdout(const std::string &trace);

// How many line ends a string shown by strace holds.
int line_ends(std::string shown);

// The line end as strace shows it: CR LF on Windows.
std::string shown_line_end(const std::string &path);

// A program run under strace. The trace goes to a file of the test's own in
// its working folder: it can be far larger than a pipe holds (the thread
// sanitizer's start-up alone writes hundreds of kilobytes), and a full pipe
// would stop the program while the test talks to it.
struct Traced {
    explicit Traced(std::string file) : trace_file(std::move(file)) {}
    Traced(Traced &&) = default;
    ~Traced() { std::remove(trace_file.c_str()); }  // also when a test stops halfway
    std::unique_ptr<Program> program;
    std::string trace_file;
};


// Starts PATH with ARGS under strace, tracing its writes.
Traced traced(const std::string &path, const std::vector<std::string> &args);

// The end of a traced run, with the trace as its standard error.
Outcome end_traced(Traced &run);

// The traced run once it has printed LAST (or after 30 s), with the trace as
// its standard error. Under Wine, strace would go on tracing Wine's own
// helper processes after the program ended: it is told to let go of them
// then, and its status is not the program's.
Outcome finish_traced(Traced &run, const std::string &last);
