// search.cpp -- the program's folder through /proc, and folder listings through the host.
#include "platform/dynlib/search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace plat::dynlib {

std::string ExecutableFolder()
{
    char path[4096];
    // readlink writes no terminator, so one byte is reserved and n places the NUL.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return "";
    // For a program at the root, such as "/prog", the folder is "/" rather than "".
    folder.resize(slash == 0 ? 1 : slash);
    return folder;
}

std::vector<std::string> FindFiles(const std::string& hostFolder, const char* pattern)
{
    std::vector<std::string> names;
    DIR* dir = opendir(hostFolder.empty() ? "." : hostFolder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        // With FNM_PERIOD a leading dot must be matched explicitly, so "*" skips hidden files.
        if (fnmatch(pattern, entry->d_name, FNM_PERIOD) != 0) continue;
        const std::string path = (hostFolder.empty() ? std::string(".") : hostFolder) + "/" + entry->d_name;
        struct stat info;
        // stat follows symbolic links, so links to regular files count while directories are left
        // out.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(entry->d_name);
    }
    closedir(dir);
    // std::string compares bytes, giving the same order on every run.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace plat::dynlib
