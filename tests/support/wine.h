// Windows programs under Wine: how one is run, and the wineservers that
// hold such programs' sockets.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Whether PATH is a Windows program, run under Wine.
bool runs_under_wine(const std::string &path);
// The command that runs PATH: the path itself, or Wine's loader and the path.
std::vector<std::string> command_for(const std::string &path);

// Whether the chosen Wine loader runs 64-bit programs.
bool wine_loader_is_64_bit();

// The wineservers running now: those of this process's WINEPREFIX, and
// whether any runs whose surroundings this process may not read (from a
// user namespace of its own, as for a private /etc/hosts for a user who is
// not root, another namespace's processes keep their descriptors hidden).
struct Wineservers {
    std::vector<pid_t> ours;
    bool hidden = false;
};
Wineservers find_wineservers();
