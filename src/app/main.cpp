// main.cpp -- the program's entry: hands control to the start-up shell.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/gamethread.h"
#include "input/input.h"
#include "platform/ui/uiscript.h"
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

// ULMAR2_UI_SCRIPT=file: a UI script played on the main thread whenever it is idle; pictures go
// to ULMAR2_UI_OUT (default: the working folder). False when the script cannot be used.
bool ReadUiScript()
{
    const char* path = std::getenv("ULMAR2_UI_SCRIPT");
    if (path == nullptr || *path == '\0') {
        return true;
    }
    const char* out = std::getenv("ULMAR2_UI_OUT");
    std::string error;
    if (!plat::UiScriptStartFile(path, out != nullptr && *out != '\0' ? out : ".", &error)) {
        std::fprintf(stderr, "ULMAR2_UI_SCRIPT: %s\n", error.c_str());
        return false;
    }
    return true;
}

// ULMAR2_PAD_SCRIPT=file: pad 0 follows the script's timed states (see ParsePadScript).
std::vector<ControllerState> s_PadScript;

int32_t ReadPadScript()
{
    const char* path = std::getenv("ULMAR2_PAD_SCRIPT");
    if (path == nullptr || *path == '\0') {
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ULMAR2_PAD_SCRIPT: can't read %s\n", path);
        return 0;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int32_t bad = ParsePadScript(text.data(), text.size(), &s_PadScript);
    if (bad != 0) {
        std::fprintf(stderr, "ULMAR2_PAD_SCRIPT: %s line %d is not \"frame buttons(hex) x y\"\n", path, bad);
        return 0;
    }
    InputScriptPolls(s_PadScript.data(), static_cast<int32_t>(s_PadScript.size() / 4));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashHandler();
    ReadFrameLimit();
    if (!ReadUiScript()) {
        return 2;
    }
    if (ReadPadScript() == 0) {
        return 1;
    }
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
