// main.cpp -- the program's entry: hands control to the start-up shell.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/audio.h"
#include "game/gamethread.h"
#include "input/input.h"
#include "platform/ui/uiscript.h"
#include "platform/ui/window.h"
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

// ULMAR2_PAD_SCRIPT=file: the devices and pads follow the script, clocked by the frames.
void ReadPadScript()
{
    const char* path = std::getenv("ULMAR2_PAD_SCRIPT");
    if (path != nullptr && *path != '\0') {
        InputScriptLoad(path);
    }
}

// A headless run ends with its mode log, so runs can be compared.
void PrintModeLog()
{
    std::string line = "Mode log:";
    for (int32_t i = 0; i < ModeLogCount(); ++i) {
        const ModeLogEntry e = ModeLogAt(i);
        char entry[32];
        std::snprintf(entry, sizeof entry, " %d@%d", e.mode, e.pass);
        line += entry;
    }
    line += '\n';
    plat::DebugOutput(line);
}

// ULMAR2_SOUND_WAV=PATH: the run writes its sound to that WAV file, following the frame clock.
void ReadSoundOutput()
{
    const char* path = std::getenv("ULMAR2_SOUND_WAV");
    if (path != nullptr && *path != '\0') {
        SoundOutputToWav(path);
    }
}

// ULMAR2_INSTANCE=TEXT: the single-instance name gets this suffix, so that test runs of several
// work trees on one machine do not take one another for a second copy of the program.
void ReadInstanceSuffix()
{
    const char* suffix = std::getenv("ULMAR2_INSTANCE");
    if (suffix != nullptr && *suffix != '\0') {
        plat::SetSingleInstanceSuffix(suffix);
    }
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashHandler();
    ReadFrameLimit();
    if (!ReadUiScript()) {
        return 2;
    }
    ReadPadScript();
    ReadSoundOutput();
    ReadInstanceSuffix();
    // The command line is the arguments joined by single blanks: words are split at blanks only.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    const int status = WinMainEntry(nullptr, commandLine.c_str(), 1);
    if (std::getenv("ULMAR2_FRAMES") != nullptr) {
        PrintModeLog();
    }
    return status;
}
