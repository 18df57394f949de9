// child_process.h -- programs started by the process tests: a shell command line run with its
// output in a file, waiting for it to end, and reading what it wrote.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/kernel.h"

extern char** environ;

// Runs a shell command line, its output into the file (both in the folder, when one is named):
// the process id.
inline pid_t StartChild(const std::string& command, const std::string& output, const std::string& folder = "")
{
    const std::string line =
        (folder.empty() ? std::string() : "cd '" + folder + "' && ") + "exec " + command + " >'" + output + "' 2>&1";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
    return pid;
}

// The exit code, or -1 when it has not ended within the wait (it is killed then).
inline int FinishChild(pid_t pid, uint32_t waitMs)
{
    for (uint32_t waited = 0; waited <= waitMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        plat::Sleep(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The whole text of a file ("" when there is none).
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the file shows the text within the given seconds (looked at every 50 ms).
inline bool WaitForText(const std::filesystem::path& file, const std::string& text, int32_t seconds)
{
    for (int32_t i = 0; i < seconds * 20; ++i) {
        if (ReadText(file).find(text) != std::string::npos) {
            return true;
        }
        plat::Sleep(50);
    }
    return false;
}
