// search.h -- where libraries loaded at run time are looked for: the running program's folder
// and the files of a folder that match a wildcard pattern.
#pragma once

#include <string>
#include <vector>

namespace plat::dynlib {

// The folder holding the running program's executable, without a trailing '/'; "" when unknown.
std::string ExecutableFolder();

// Names (not paths) of the regular files in hostFolder matching pattern ('*' any run, '?' one
// character, case-sensitive), in byte order so that every run sees the same order.
std::vector<std::string> FindFiles(const std::string& hostFolder, const char* pattern);

} // namespace plat::dynlib
