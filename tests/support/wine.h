// Windows programs under Wine: how one is run, and the wineservers that
// hold such programs' sockets.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Whether PATH is a Windows program, run under Wine.
bool runs_under_wine(const std::string &path);
// How a Windows program is run through tests/wine_run.sh: live, the test
// talking to it on its own pipes, or whole, its output given at its end
// and a run that Wine failed made again.
enum class Run { live, whole };
// The start of the runner's note of a run made again.
constexpr const char *WINE_RUN_NOTE = "note: Wine ";
// The command that runs PATH: the path itself, or the runner, Wine's loader
// and the path.
std::vector<std::string> command_for(const std::string &path, Run run = Run::live);

// Whether the chosen Wine loader runs 64-bit programs.
bool wine_loader_is_64_bit();

// The wineservers running now: those of the tests' prefix, and
// whether any runs whose surroundings this process may not read (from a
// user namespace of its own, as for a private /etc/hosts for a user who is
// not root, another namespace's processes keep their descriptors hidden).
struct Wineservers {
    std::vector<pid_t> ours;
    bool hidden = false;
};
Wineservers find_wineservers();
