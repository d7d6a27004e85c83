/*
 * Decides by file name whether a program needs Wine, builds the command line that runs it, and
 * looks through /proc for wineserver processes. The loader and the prefix come from
 * windows_build(), so the command and the search agree on the same prefix folder.
 */
#include "support/wine.h"

#include "support/program.h"

#include <cstdlib>
#include <string>
#include <fstream>
#include <stdexcept>

#include <dirent.h>

bool runs_under_wine(const std::string &path)
{
    // The match is case-sensitive and needs a name before the suffix: "a.exe" passes, ".exe" and
    // "a.EXE" do not.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

std::vector<std::string> command_for(const std::string &path, Run run)
{
    if (!runs_under_wine(path))
        return {path};
    const WindowsBuild *windows = windows_build();
    if (windows == nullptr)
        throw std::runtime_error("GREETING_WINDOWS names no Wine loader for " + path);
    std::vector<std::string> words = {"/bin/sh", WINE_RUN};
    if (run == Run::live)
        words.push_back("--exec");
    words.insert(words.end(), {windows->home + "/prefix", windows->home + "/tmp", windows->loader, path});
    return words;
}

bool wine_loader_is_64_bit()
{
    const WindowsBuild *windows = windows_build();
    return windows != nullptr && windows->loader.find("64") != std::string::npos;
}

Wineservers find_wineservers()
{
    Wineservers servers;
    const WindowsBuild *windows = windows_build();
    const std::string prefix = windows != nullptr ? windows->home + "/prefix" : "";
    const std::string wanted = "WINEPREFIX=" + prefix;
    DIR *processes = opendir("/proc");
    for (dirent *entry; processes != nullptr && (entry = readdir(processes)) != nullptr;) {
        // Entries that are not processes, such as "self", give 0 and are passed over below.
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        std::string comm;
        std::ifstream(std::string("/proc/") + entry->d_name + "/comm") >> comm;
        if (pid <= 0 || comm.rfind("wineserver", 0) != 0)
            continue;
        std::ifstream environ_file(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        if (!environ_file.is_open())
            servers.hidden = true;
        // Entries in environ end with a zero byte. Comparing whole entries keeps a prefix
        // "/h/prefix" from matching "/h/prefix2".
        for (std::string variable; !prefix.empty() && std::getline(environ_file, variable, '\0');) {
            if (variable == wanted)
                servers.ours.push_back(pid);
        }
    }
    if (processes != nullptr)
        closedir(processes);
    return servers;
}
