/*
 * Reads a Linux process's threads from /proc: one function counts the entries of its task folder,
 * the other takes the state and the voluntary switches of its first thread, whose id is the
 * process's own.
 */
#include "support/tasks.h"

#include <fstream>
#include <string>

#include <dirent.h>

int thread_count(pid_t pid)
{
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(folder.c_str());
    int count = 0;
    // Skips "." and ".."; a folder that cannot be opened counts 0.
    for (dirent *entry; tasks != nullptr && (entry = readdir(tasks)) != nullptr;)
        count += entry->d_name[0] != '.';
    if (tasks != nullptr)
        closedir(tasks);
    return count;
}

SleepRecord main_thread_sleeps(pid_t pid)
{
    SleepRecord record;
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0)
            record.sleeping = line.find("S (sleeping)") != std::string::npos;
        else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            record.sleeps = std::stol(line.substr(line.find(':') + 1));
    }
    return record;
}
