// switches.cpp -- the command-line switches and the level-set path.
#include "base/switches.h"

#include <cstring>

CommandLineSwitches g_CommandLine;
char g_LevelSetPath[LEVEL_SET_PATH_SIZE] = "data/Ombrivale.lss";
int32_t g_CreateDefaultsOption = 0;

bool SetLevelSetPath(std::string_view path)
{
    // A NUL inside the path would cut it short (an empty path from "-LevelSet" and NUL bytes).
    if (path.empty() || path.size() >= sizeof(g_LevelSetPath) || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(g_LevelSetPath, path.data(), path.size());
    g_LevelSetPath[path.size()] = '\0';
    return true;
}
