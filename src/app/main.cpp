// main.cpp -- the program's entry: hands control to the start-up shell.
#include <cstdlib>
#include <string>

#include "game/gamethread.h"
#include "shell/crash.h"
#include "shell/shell.h"

namespace {

// ULMAR2_FRAMES=N: a headless run ends after N frames handed to the render driver.
void ReadFrameLimit()
{
    const char* text = std::getenv("ULMAR2_FRAMES");
    if (text == nullptr || *text == '\0') {
        return;
    }
    char* end = nullptr;
    const long frames = std::strtol(text, &end, 10);
    if (*end == '\0' && frames > 0 && frames <= 1000000000L) {
        SetFrameQuitLimit(static_cast<int32_t>(frames));
    }
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashHandler();
    ReadFrameLimit();
    // The command line is the arguments joined by single blanks: words are split at blanks only.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    return WinMainEntry(nullptr, commandLine.c_str(), 1);
}
