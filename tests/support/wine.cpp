#include "support/wine.h"

#include <cstdlib>
#include <string>
#include <fstream>
#include <stdexcept>

#include <dirent.h>

void apply_windows_settings()
{
    static const bool applied = [] {
        const char *windows = std::getenv("GREETING_WINDOWS");
        if (windows == nullptr || *windows == '\0')
            return true;
        std::string text = windows;
        auto first = text.find('|'), second = text.find('|', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            throw std::runtime_error("GREETING_WINDOWS is not DIR|LOADER|HOME: " + text);
        std::string dir = text.substr(0, first), loader = text.substr(first + 1, second - first - 1),
                    home = text.substr(second + 1);
        setenv("GREETING_CLIENT", (dir + "/bin/Client.exe").c_str(), 1);
        setenv("GREETING_SERVER", (dir + "/bin/Server.exe").c_str(), 1);
        setenv("GREETING_TEST_CLIENT", (dir + "/bin-testbuild/Client.exe").c_str(), 1);
        setenv("GREETING_TEST_SERVER", (dir + "/bin-testbuild/Server.exe").c_str(), 1);
        setenv("GREETING_WINE", loader.c_str(), 1);
        setenv("WINEPREFIX", (home + "/prefix").c_str(), 1);
        setenv("TMPDIR", (home + "/tmp").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        return true;
    }();
    (void)applied;
}

bool runs_under_wine(const std::string &path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

std::vector<std::string> command_for(const std::string &path)
{
    if (!runs_under_wine(path))
        return {path};
    const char *loader = std::getenv("GREETING_WINE");
    if (loader == nullptr || *loader == '\0')
        throw std::runtime_error("GREETING_WINE names no Wine loader for " + path);
    return {loader, path};
}

bool wine_loader_is_64_bit()
{
    const char *loader = std::getenv("GREETING_WINE");
    return loader != nullptr && std::string(loader).find("64") != std::string::npos;
}

Wineservers find_wineservers()
{
    Wineservers servers;
    const char *prefix = std::getenv("WINEPREFIX");
    const std::string wanted = std::string("WINEPREFIX=") + (prefix != nullptr ? prefix : "");
    DIR *processes = opendir("/proc");
    for (dirent *entry; processes != nullptr && (entry = readdir(processes)) != nullptr;) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        std::string comm;
        std::ifstream(std::string("/proc/") + entry->d_name + "/comm") >> comm;
        if (pid <= 0 || comm.rfind("wineserver", 0) != 0)
            continue;
        std::ifstream environ_file(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        if (!environ_file.is_open())
            servers.hidden = true;
        for (std::string variable; prefix != nullptr && std::getline(environ_file, variable, '\0');) {
            if (variable == wanted)
                servers.ours.push_back(pid);
        }
    }
    if (processes != nullptr)
        closedir(processes);
    return servers;
}
