// instance.cpp -- one running copy of the program: a claimed name is an abstract local socket,
// which the host frees however the process ends.
#include "platform/ui/window.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

std::mutex g_InstanceLock;
std::map<std::string, int> g_Claims;
std::string g_InstanceSuffix;

} // namespace

InstanceClaim ClaimSingleInstance(std::string_view name)
{
    std::lock_guard<std::mutex> hold(g_InstanceLock);
    const std::string full = std::string(name) + g_InstanceSuffix;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    static_assert(SINGLE_INSTANCE_NAME_MAX + 1 == sizeof address.sun_path);
    // Abstract names start with a zero byte and are not files.
    if (full.empty() || full.size() > SINGLE_INSTANCE_NAME_MAX)
        return InstanceClaim::TooLong;
    std::memcpy(address.sun_path + 1, full.data(), full.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return InstanceClaim::Failed;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return error == EADDRINUSE ? InstanceClaim::Held : InstanceClaim::Failed;
    }
    g_Claims[full] = fd;
    return InstanceClaim::Claimed;
}

void ReleaseSingleInstance(std::string_view name)
{
    std::lock_guard<std::mutex> hold(g_InstanceLock);
    auto found = g_Claims.find(std::string(name) + g_InstanceSuffix);
    if (found == g_Claims.end())
        return;
    close(found->second);
    g_Claims.erase(found);
}

void SetSingleInstanceSuffix(std::string_view suffix)
{
    std::lock_guard<std::mutex> hold(g_InstanceLock);
    g_InstanceSuffix = std::string(suffix);
}

} // namespace plat
