// shell_rules_test.cpp -- the start-up shell's rules: the sample rate from the banks present, the
// effects volume step, the driver choice from the store and the joined game's level-set name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "audio/audio.h"
#include "datagen/launcher_files.h"
#include "game/gamestate.h"
#include "launcher/launcher.h"
#include "menus/menus.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "shell/shell.h"

namespace {

// One row: the present-bank mask, stored text and device output rate go in; the rate, coded flag
// and text are what ChooseSampleRate must return.
struct RateCase {
    uint32_t mask;
    const char* stored;
    int32_t outputRate;
    int32_t rate;
    int32_t coded;
    const char* text;
};

TEST(ShellRules, SampleRateFollowsTheBanksPresent)
{
    // With an unknown text and every bank, the rate is the output rate itself (44100 or 11025),
    // while the text still names "22khz" or "11khz".
    const RateCase cases[] = {
        // One bank present: that bank, whatever was stored.
        {SOUND_BANK_11C, "22khz", 22050, 11025, 1, "11khz"},
        {SOUND_BANK_11K, "22khz", 22050, 11025, 0, "11khz Uncompressed"},
        {SOUND_BANK_22C, "11khz", 22050, 22050, 1, "22khz"},
        // Every bank: the stored choice stands.
        {7, "11khz Uncompressed", 22050, 11025, 0, "11khz Uncompressed"},
        {7, "11khz", 22050, 11025, 1, "11khz"},
        {7, "22khz", 22050, 22050, 1, "22khz"},
        // A missing bank falls back in sequence.
        {6, "11khz", 22050, 22050, 1, "22khz"},
        {3, "22khz", 22050, 11025, 1, "11khz"},
        {2 | 4, "11khz Uncompressed", 22050, 11025, 0, "11khz Uncompressed"},
        {1 | 4, "11khz Uncompressed", 22050, 22050, 1, "22khz"},
        {1 | 2, "x", 22050, 11025, 1, "11khz"},
        // An unknown text keeps the output rate.
        {7, "x", 44100, 44100, 1, "22khz"},
        {7, "x", 11025, 11025, 1, "11khz"},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + " " + c.stored + " " + std::to_string(c.outputRate));
        const SampleRateChoice choice = ChooseSampleRate(c.mask, c.stored, c.outputRate);
        EXPECT_EQ(choice.rate, c.rate);
        EXPECT_EQ(choice.coded, c.coded);
        EXPECT_STREQ(choice.text, c.text);
    }
}

TEST(ShellRules, EffectsVolumeGoesThroughItsStepAndBack)
{
    struct Case {
        int32_t stored;
        int32_t step;
        int32_t volume;
    };
    // Each row holds the stored volume, the step and the volume after the round trip: 248 gives
    // step 15 and comes back as 248, 300 acts as 255, and -5 gives step -16 and volume 0.
    const Case cases[] = {{248, 15, 248}, {255, 16, 255}, {300, 16, 255}, {128, 0, 128}, {-5, -16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(EffectsVolumeStep(c.stored), c.step);
        // The rows share g_GameState, so each round trip overwrites the one before.
        SetEffectsVolumeStep(EffectsVolumeStep(c.stored));
        EXPECT_EQ(g_GameState.settings.effectsVolume, c.volume);
    }
}

// Each test gets its own store file in the temp folder, named by process id, and four driver
// records with sort keys 0, 5, 2, 5; only Video_High asks for its dialog first.
class ShellDriverChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = (std::filesystem::temp_directory_path() / ("ulmar-shell-store-" + std::to_string(::getpid())))
                     .string();
        // Removing a file left from an earlier run means a test that stores nothing finds no
        // Driver value.
        std::filesystem::remove(store_);
        ConfigStoreSetFilePath(store_.c_str());
        ShellReset();
        const char* names[] = {"Video_Low", "Video_High", "Video_Mid", "Video_High2"};
        const int32_t keys[] = {0, 5, 2, 5};
        g_RenderDriverCount = 4;
        for (int32_t i = 0; i < 4; ++i) {
            RenderDriverRecord& r = g_RenderDrivers[i];
            r = {};
            std::snprintf(r.driverName, sizeof r.driverName, "%s", names[i]);
            r.sortKey = keys[i];
            r.showDialogFirst = i == 1 ? 1 : 0;
        }
    }
    void TearDown() override
    {
        ConfigStoreSetFilePath(nullptr);
        std::filesystem::remove(store_);
        g_RenderDriverCount = 0;
        g_RenderDriver = 0;
    }
    void Store(const char* value)
    {
        ASSERT_TRUE(datagen::WriteFile(store_, datagen::BuildConfigStoreFile({{"Brellan\\Ulmar", "Driver", value}})));
    }
    // Reads Driver back, or gives "(none)" when it is absent, to show what the choice stored.
    std::string Stored()
    {
        ConfigStoreSetKey("Brellan\\Ulmar");
        char value[64] = {};
        int32_t found = 0;
        uint32_t length = 0;
        ConfigStoreQueryValue("Driver", &found, value, sizeof value, &length);
        return found != 0 ? value : "(none)";
    }
    std::string store_;
};

// The sort gives Video_High, Video_High2, Video_Mid, Video_Low, so the stored "Video_Mid" resolves
// to 2; that record asks for no dialog, and the stored name stays.
TEST_F(ShellDriverChoice, StoredNameChoosesItsRecordAfterTheSort)
{
    Store("Video_Mid");
    EXPECT_EQ(ChooseRenderDriverFromStore(), 2);
    // Largest key first, equal keys in their order.
    EXPECT_STREQ(g_RenderDrivers[0].driverName, "Video_High");
    EXPECT_STREQ(g_RenderDrivers[1].driverName, "Video_High2");
    EXPECT_STREQ(g_RenderDrivers[3].driverName, "Video_Low");
    EXPECT_EQ(g_RenderDriver, 2);
    EXPECT_EQ(g_Shell.driverDialogPending, 0);
    EXPECT_EQ(Stored(), "Video_Mid");
}

TEST_F(ShellDriverChoice, MissingOrUnknownNameChoosesRecordZeroAndStoresIt)
{
    // "" stores nothing, "Video_Gone" matches no record and "video_mid" differs only in case; each
    // falls to index 0, which is Video_High after the sort and is the record that wants its
    // dialog.
    for (const char* stored : {"", "Video_Gone", "video_mid"}) {
        SCOPED_TRACE(stored);
        // SetUp runs again because the previous pass sorted the records and stored Video_High.
        SetUp();
        if (*stored != '\0') Store(stored);
        EXPECT_EQ(ChooseRenderDriverFromStore(), 0);
        EXPECT_EQ(Stored(), "Video_High");
        EXPECT_EQ(g_Shell.driverDialogPending, 1) << "the record asks for its dialog";
    }
}

TEST(ShellRules, JoinedLevelSetIsTakenOnlyAsAPlainLsmName)
{
    struct Case {
        const char* name;
        bool taken;
    };
    // Only a bare name with a case-insensitive .lsm extension and something before the dot is
    // taken; parent, subfolder and drive paths are refused.
    const Case cases[] = {
        {"arena.lsm", true},      {"Arena.LSM", true},   {"../arena.lsm", false}, {"sub/arena.lsm", false},
        {"c:\\arena.lsm", false}, {"arena.lss", false},  {".lsm", false},         {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCommandLine();
        EXPECT_EQ(TakeJoinedLevelSet(c.name), c.taken);
        // A taken name goes under "data/" with its case kept; a refused one leaves the default,
        // since each row starts from ResetCommandLine.
        EXPECT_EQ(std::string(g_LevelSetPath), c.taken ? std::string("data/") + c.name : LEVEL_SET_DEFAULT_PATH);
    }
    ResetCommandLine();
}

} // namespace
