// paths.cpp -- turns stored paths ('\', any case) into host paths in a case-sensitive tree.
#include "platform/kernel/kernel.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace plat {

namespace {

bool NameExists(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals name without regard to ASCII case, first in byte
// order when several do; empty when none.
std::string FindCaseless(const std::string& folder, const std::string& name)
{
    std::string best;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return best;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0)
            continue;
        if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0)
            best = entry->d_name;
    }
    closedir(dir);
    return best;
}

} // namespace

std::string ResolvePath(std::string_view storedPath)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : storedPath) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);

    const bool absolute = !storedPath.empty() && (storedPath[0] == '\\' || storedPath[0] == '/');
    const bool trailing = !parts.empty() && (storedPath.back() == '\\' || storedPath.back() == '/');
    std::string result = absolute ? "/" : "";
    bool folderExists = true;   // once a component is missing, nothing below it can match
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = parts[i];
        if (folderExists && name != "." && name != "..") {
            std::string folder = result.empty() ? "." : result;
            std::string prefix = result.empty() || result.back() == '/' ? result : result + "/";
            if (!NameExists(prefix + name)) {
                std::string found = FindCaseless(folder, name);
                if (found.empty())
                    folderExists = false;
                else
                    name = found;
            }
        }
        if (!result.empty() && result.back() != '/')
            result += '/';
        result += name;
    }
    if (trailing && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

} // namespace plat
