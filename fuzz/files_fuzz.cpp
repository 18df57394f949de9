// files_fuzz.cpp -- fuzz target: any bytes as one of the program's text and settings files, chosen
// by the first byte: the registry-like store "data\config.vrd", the settings file "./ulmar2.ini"
// through the profile rules and the typed settings reads, a key map, and the command line.
// Values read come back terminated and inside their buffers and documented ranges; a value
// written reads back as written.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/settingsfile.h"
#include "base/switches.h"
#include "fuzz_support.h"
#include "launcher/configstore.h"
#include "launcher/keyconfig.h"
#include "platform/profile/profile.h"
#include "shell/cmdline.h"

namespace {

// The files live in the target's own folder, which is also the working directory: stored paths
// and the connect option's file resolve there. It is emptied for each input, its data folder
// made again, so that no input reads what an earlier one wrote.
void EnterFolder()
{
    static bool entered = false;
    if (!entered) {
        FuzzCheck(chdir(FuzzOwnFolder()) == 0);
        entered = true;
    }
    FuzzEmptyOwnFolder();
    std::filesystem::create_directories(std::filesystem::path(FuzzOwnFolder()) / "data");
}

void WriteInput(const char* path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path, "wb");
    FuzzCheck(f != nullptr);
    if (!bytes.empty())
        FuzzCheck(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
}

bool Terminated(const char* buffer, size_t capacity)
{
    return std::memchr(buffer, '\0', capacity) != nullptr;
}

void ConfigStore(const std::vector<uint8_t>& bytes)
{
    WriteInput("data/config.vrd", bytes);
    ConfigStoreSetFilePath(nullptr);
    ConfigStoreSetKey("Brellan\\Ulmar");
    for (const char* name : {"Driver", "a", ""}) {
        for (size_t capacity : {size_t{1}, size_t{8}, size_t{100}}) {
            char buffer[100];
            std::memset(buffer, 'x', sizeof buffer);
            int32_t found = -1;
            uint32_t length = 12345;
            const int32_t answer = ConfigStoreQueryValue(name, &found, buffer, capacity, &length);
            FuzzCheck((answer == 0 && found == 1) || (answer == 1 && found == 0));
            FuzzCheck(length < capacity && Terminated(buffer, capacity) && std::strlen(buffer) <= length);
        }
    }
    if (ConfigStoreSetValue("Driver", "Video_Soft") == 0) {
        char buffer[100] = {};
        int32_t found = 0;
        uint32_t length = 0;
        FuzzCheck(ConfigStoreQueryValue("Driver", &found, buffer, sizeof buffer, &length) == 0);
        FuzzCheck(found == 1 && std::strcmp(buffer, "Video_Soft") == 0);
    }
}

void SettingsFile(const std::vector<uint8_t>& bytes)
{
    WriteInput("ulmar2.ini", bytes);
    SetSettingsFile(nullptr);
    for (size_t capacity : {size_t{1}, size_t{4}, size_t{64}}) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const size_t n = plat::ProfileReadString("./ulmar2.ini", "Game", "Name", "dflt", buffer, capacity);
        FuzzCheck(n < capacity && Terminated(buffer, capacity) && std::strlen(buffer) <= n);   // a NUL byte may stand in a value
    }
    const char* text = ReadSettingString("Game", "PlayerName", "Player");
    FuzzCheck(Terminated(text, SETTINGS_STRING_SIZE));
    ReadSettingInt("Game", "Difficulty", 3);
    // A ranged number is in its range whatever the file holds (a refused one is written back).
    const int32_t volume = ReadSettingIntRange("Audio", "EffectsVolume", 250, 0, 255);
    FuzzCheck(volume >= 0 && volume <= 255);
    ReadSettingFloat("Audio", "Volume", 1.0f);
    const int32_t on = ReadSettingBool("Game", "Subtitles", 7);
    FuzzCheck(on == 0 || on == 1 || on == 7);
    const int32_t blood = ReadSettingBloodColor("Game", "BloodColor", 9);
    FuzzCheck(blood >= 0 && blood <= 2);
    const int32_t difficulty = ReadSettingDifficulty("Game", "Skill", 5);
    FuzzCheck(difficulty == 8 || difficulty == 16 || difficulty == 32);

    // A write keeps every other entry and reads back as written.
    char before[64] = {};
    plat::ProfileReadString("./ulmar2.ini", "Audio", "SampleRate", "-", before, sizeof before);
    if (plat::ProfileWriteString("./ulmar2.ini", "Game", "PlayerName", "Fuzzy")) {
        char after[64] = {};
        plat::ProfileReadString("./ulmar2.ini", "Game", "PlayerName", "", after, sizeof after);
        FuzzCheck(std::strcmp(after, "Fuzzy") == 0);
        char other[64] = {};
        plat::ProfileReadString("./ulmar2.ini", "Audio", "SampleRate", "-", other, sizeof other);
        FuzzCheck(std::strcmp(before, other) == 0);
    }
}

void KeyMap(const std::vector<uint8_t>& bytes)
{
    WriteInput("data/fuzz.key", bytes);
    const int32_t whole = ReadKeyConfig("data\\fuzz.key");
    FuzzCheck(whole == 0 || whole == 1);
}

void CommandLine(const std::vector<uint8_t>& bytes)
{
    ResetCommandLine();
    ParseCommandLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const CommandLineSwitches& c = g_CommandLine;
    FuzzCheck(Terminated(c.playerName, sizeof c.playerName));
    FuzzCheck(c.outputRate == 11025 || c.outputRate == 22050 || c.outputRate == 44100);
    FuzzCheck(c.soundPriority >= 1 && c.soundPriority <= 3);
    FuzzCheck(c.mouseAveraging >= 0 && c.mouseAveraging <= 10);
    FuzzCheck(c.soundUpdateMs > 0 && c.soundFrameSkip >= 0);
    FuzzCheck(Terminated(g_LevelSetPath, sizeof g_LevelSetPath) && g_LevelSetPath[0] != '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterFolder();
    const FuzzInput in = SplitChoice(data, size);
    switch (in.choice % 4) {
    case 0: ConfigStore(in.bytes); break;
    case 1: SettingsFile(in.bytes); break;
    case 2: KeyMap(in.bytes); break;
    default: CommandLine(in.bytes); break;
    }
    return 0;
}
