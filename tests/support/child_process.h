// child_process.h -- programs started by the process tests: a shell command line run with its
// output in a file, and waiting for it to end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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
