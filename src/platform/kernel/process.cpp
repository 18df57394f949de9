// process.cpp -- another program started with posix_spawn and waited for.
#include "platform/kernel/process.h"

#include <cerrno>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace plat {

int RunProgramAndWait(const std::string& hostPath, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string name = hostPath;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The program starts with no signal blocked, whatever the calling thread blocks (the game
    // keeps its quit signals for a thread of its own), so that it can be interrupted and ended.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, hostPath.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace plat
