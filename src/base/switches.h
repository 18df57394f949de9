// switches.h -- the command-line switches, the level-set path and the create-defaults switch:
// filled by the start-up shell's parser, read by the game loop, the data image, sound, input and
// the controllers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Switches set by the command line. Every field holds its initial value until an option changes
// it; the start-up shell, the game loop, the sound and input code read them.
struct CommandLineSwitches {
    int32_t soundOff = 0;              // -NoSound
    int32_t speech = 0;                // -Speech: text-to-speech and spoken messages
    int32_t streamMusic = 0;           // -StreamMusic
    int32_t exclusiveMouse = 1;        // -exclusiveMouse (on already)
    int32_t noShutdown = 0;            // -NoShutdown: the render driver stays up at quit
    int32_t screenGrabKey = 0;         // -EnableF12ScreenGrab
    int32_t skipLauncher = 0;          // -SkipConfig, -GameIndex: start without the launcher loop
    int32_t showFrameTime = 0;         // -FrameTime
    int32_t showFrameRate = 0;         // -FrameRate
    int32_t benchmark = 0;             // -Benchmark, -GameIndex
    int32_t gameIndex = 0;             // -GameIndex: game-index display
    int32_t frameLimitOn = 0;          // frame-rate limit in place of the frame-time floor
    int32_t frameLimitMs = 0;
    int32_t showTextureResets = 0;     // -ShowTMemResets
    int32_t soundThread = 0;           // -soundThread: sound updated by a timer on the main thread
    int32_t soundUpdateMs = 16;        // -soundUpdate: that timer's period
    int32_t stereo = 1;                // -noStereo clears it
    int32_t hardwareMixing = 1;        // -disableHardwareMixing clears it
    int32_t outputRate = 22050;        // -output11k, -output22k, -output44k
    int32_t soundPriority = 2;         // 1 normal, 2 priority, 3 exclusive
    int32_t soundFrameSkip = 0;        // sound work every (n + 1)th pass of the game loop
    int32_t ambientSoundsOff = 0;      // -disableAmbientSounds
    int32_t attenuateAllSounds = 0;    // -attenuateAllsounds
    int32_t server = 0;                // -Server: handed to every step of the connection sequence
    int32_t directConnect = 0;         // +connect, -Connect
    char playerName[17] = {};          // +name, -Name: at most 16 characters
    int32_t character = 0;             // -Char: multiplayer character number
    std::string commandFile;           // -CommandFile: run once the game thread runs
    std::string commandOutFile;        // -CommandOutFile
    int32_t mouseAveraging = 1;        // -AverageMouse: 0 to 10
    float cameraOffset = 0.0f;         // -camera
    int32_t enableInputStats = 0;      // -enableInputStats

    bool operator==(const CommandLineSwitches&) const = default;
};

extern CommandLineSwitches g_CommandLine;

// Path of the game data image. A fixed buffer, so that the crash report can print it at any time.
inline constexpr int32_t LEVEL_SET_PATH_SIZE = 4096;
inline constexpr const char* LEVEL_SET_DEFAULT_PATH = "data/Ombrivale.lss";
extern char g_LevelSetPath[LEVEL_SET_PATH_SIZE];

// Non-zero when the setup dialogs are to write their default settings (-CreateDefaults).
extern int32_t g_CreateDefaultsOption;

// Replaces g_LevelSetPath; false (and nothing changed) for an empty path, one that does not fit,
// or one holding a NUL byte.
bool SetLevelSetPath(std::string_view path);
