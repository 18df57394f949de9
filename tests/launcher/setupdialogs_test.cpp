// setupdialogs_test.cpp -- the Audio, Video, Host a Game, IP Address and Arena Weapons dialogs run
// modally in a folder of their own (the working folder meanwhile), driven step by step from the
// idle hook as a player would drive them; files read back, pictures probed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "base/settingsfile.h"
#include "base/switches.h"
#include "datagen/launcher_files.h"
#include "game/gamestate.h"
#include "launcher/configstore.h"
#include "launcher/dialogs.h"
#include "launcher/pages.h"
#include "launcher/setupdialogs.h"
#include "launcher_fixture.h"
#include "multiplayer/multiplayer.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/sound.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/surface.h"
#include "render/renderdriver.h"
#include "support/kept_global.h"

namespace {

using Step = std::function<void(plat::Window* dialog)>;
// The idle hook takes no context, so the steps it runs live in this queue, which Steps fills and
// SetUp and TearDown empty.
std::deque<Step> g_Steps;

// The idle hook: one step a time against the innermost open dialog; none left ends the dialog.
int64_t RunNextStep()
{
    if (g_Steps.empty())
        return -1;
    // The step leaves the queue before it runs, so a step that opens another dialog lets that
    // dialog's idle calls go on with the steps that follow.
    Step step = std::move(g_Steps.front());
    g_Steps.pop_front();
    // Steps act on the innermost modal dialog, so once a nested dialog opens the next step reaches
    // it and not its parent.
    step(plat::TopModalDialog());
    return 0;
}

plat::Window* Item(plat::Window* dialog, int32_t id) { return plat::GetDlgItem(dialog, id); }
intptr_t Send(plat::Window* dialog, int32_t id, uint32_t message, uintptr_t w = 0, intptr_t l = 0)
{
    return plat::SendMessage(Item(dialog, id), message, w, l);
}
void Click(plat::Window* dialog, int32_t id) { Send(dialog, id, plat::BM_CLICK); }
bool Checked(plat::Window* dialog, int32_t id) { return Send(dialog, id, plat::BM_GETCHECK) == plat::BST_CHECKED; }
bool Enabled(plat::Window* dialog, int32_t id) { return plat::IsWindowEnabled(Item(dialog, id)); }
std::string Text(plat::Window* dialog, int32_t id) { return plat::GetWindowText(Item(dialog, id)); }
// IDOK is sent with notification code 0, as a click on the OK button would send it; a refused OK
// leaves the dialog open for the next step.
void Ok(plat::Window* dialog) { plat::SendMessage(dialog, plat::WM_COMMAND, plat::MakeCommandParam(plat::IDOK, 0), 0); }

std::vector<std::string> ListTexts(plat::Window* dialog, int32_t id)
{
    std::vector<std::string> out;
    // Each row is copied into a zeroed buffer passed as the last argument, with the row index as
    // the first.
    const intptr_t count = Send(dialog, id, plat::LB_GETCOUNT);
    for (intptr_t i = 0; i < count; ++i) {
        char text[256] = {};
        Send(dialog, id, plat::LB_GETTEXT, static_cast<uintptr_t>(i), reinterpret_cast<intptr_t>(text));
        out.push_back(text);
    }
    return out;
}

// Only the texts of the boxes logged since SetUp cleared the log, in the order they were shown.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> out;
    for (const plat::MessageBoxRecord& r : plat::MessageBoxLog())
        out.push_back(r.text);
    return out;
}

plat::Surface Picture(plat::Window* dialog)
{
    plat::Surface out;
    // A failed compose is reported, but the test goes on with an empty surface.
    EXPECT_TRUE(plat::ComposeWindow(dialog, out));
    return out;
}

// The pixels of a control's place in the dialog's picture.
std::vector<uint32_t> Region(plat::Window* dialog, int32_t id)
{
    const plat::Surface picture = Picture(dialog);
    // The rectangle is taken in the top-level window's coordinates, so it indexes the composed
    // picture directly.
    const plat::Rect r = plat::ControlRectInTop(Item(dialog, id));
    std::vector<uint32_t> out;
    // Pixels are collected row by row, so two regions compare equal only when their sizes and
    // every pixel match.
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            out.push_back(plat::SurfacePixel(picture, x, y));
    return out;
}

// Fills the launcher's 32 by 24 backdrop bitmap; the picture test expects this value at pixel (2,
// 2) of each dialog.
constexpr uint32_t BACKDROP = 0x00336699;

class LauncherDialogs : public LauncherFolder {
protected:
    void SetUp() override
    {
        LauncherFolder::SetUp();
        // Kept so TearDown can return to it.
        home = std::filesystem::current_path();
        // The dialogs use relative paths such as data/q5snd.22c, ulmar2.ini and integrated.cfg, so
        // the working folder is the fixture's folder while each test runs.
        std::filesystem::current_path(folder);
        g_Steps.clear();
        plat::SetThreadIdleHook(RunNextStep);
        plat::MessageBoxClearLog();
        plat::FileDialogClearLog();
        // Null selects the default settings file, which with the working folder changed is the
        // folder's ulmar2.ini.
        SetSettingsFile(nullptr);
        SetupDialogClearLog();
        // Host tests start as Internet games unless they set the switch themselves.
        g_NetIsLan = 0;
        // A fixed seed makes any random order the dialogs produce repeat from run to run.
        LauncherRandomSeed(1);
        auto backdrop = std::make_shared<plat::Surface>();
        plat::SurfaceResize(*backdrop, 32, 24, BACKDROP);
        g_LauncherBitmap.image = backdrop;
    }
    void TearDown() override
    {
        // The hook is removed first, so no step runs while the fixture is torn down.
        plat::SetThreadIdleHook(nullptr);
        g_Steps.clear();
        g_LauncherBitmap.image.reset();
        std::filesystem::current_path(home);
        LauncherFolder::TearDown();
    }
    // Replaces rather than appends, so a test that opens several dialogs in turn loads each one's
    // steps just before opening it.
    void Steps(std::vector<Step> steps) { g_Steps.assign(steps.begin(), steps.end()); }
    std::string Ini() const { return Get("ulmar2.ini"); }
    static int Mode(const std::string& path)
    {
        struct stat info {};
        // Only the permission bits are kept, e.g. 0600; -1 means stat failed, as for a missing
        // file.
        return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    }

    std::filesystem::path home;
    // The host dialog's tests start LAN games: the switch goes back as it was.
    KeptGlobal<int32_t> netIsLan_{g_NetIsLan};
};

// ---- Audio --------------------------------------------------------------------------------
constexpr int32_t SPEECH = 1054, EFFECTS = 1055, SPEECH_VALUE = 1079, EFFECTS_VALUE = 1080;

TEST_F(LauncherDialogs, AudioShowsStoredVolumesAtTheirSliderPositions)
{
    struct Case {
        int32_t stored, position;
        const char* text;
    };
    // The position is (stored - 128) / 8 rounded toward zero: 200 gives 72 / 8 = 9, 64 gives -8, 0
    // gives -16, and 248, 250 and 255 all give 15; the value reads Norm at 0, Off at -16, Max at
    // 15 and the number otherwise.
    const Case cases[] = {{128, 0, "Norm"}, {0, -16, "Off"}, {248, 15, "Max"}, {250, 15, "Max"},
                          {255, 15, "Max"}, {64, -8, "-8"}, {200, 9, "9"}};
    for (const Case& c : cases) {
        PutText("ulmar2.ini", "[Audio]\nSpeechVolume=" + std::to_string(c.stored) + "\n");
        // 99 lies outside the slider's range, so a step that never ran shows up.
        int32_t position = 99;
        std::string text, effectsText;
        Steps({[&](plat::Window* d) {
            position = static_cast<int32_t>(Send(d, SPEECH, plat::TBM_GETPOS));
            text = Text(d, SPEECH_VALUE);
            effectsText = Text(d, EFFECTS_VALUE);
        }});
        // Ending through an empty queue returns 0, as no OK was given.
        EXPECT_EQ(ShowAudioDialog(nullptr), 0);
        EXPECT_EQ(position, c.position) << c.stored;
        EXPECT_EQ(text, c.text) << c.stored;
        EXPECT_EQ(effectsText, "Max") << "the default 248";
    }
}

TEST_F(LauncherDialogs, AudioDisablesTheRatesWhoseBankIsMissing)
{
    PutText("data/q5snd.11c", "bank");
    PutText("data/q5snd.11k", "bank");
    // Only the 11khz banks exist, yet the stored rate is 22khz.
    PutText("ulmar2.ini", "[Audio]\nSampleRate=22khz\nMode=mono\n");
    bool checked = false, enabled = true, others = false, mono = false;
    Steps({[&](plat::Window* d) {
        // 1009 is the 22khz radio and 1010 and 1011 the other two rates; 1012 and 1013 are the
        // stereo and mono radios.
        checked = Checked(d, 1009);
        enabled = Enabled(d, 1009);
        others = Enabled(d, 1010) && Enabled(d, 1011);
        mono = Checked(d, 1013) && !Checked(d, 1012);
    }});
    ShowAudioDialog(nullptr);
    EXPECT_TRUE(checked) << "still checked by the stored rate";
    EXPECT_FALSE(enabled) << "without data\\q5snd.22c";
    EXPECT_TRUE(others);
    EXPECT_TRUE(mono);
}

TEST_F(LauncherDialogs, AudioOkWritesTheSettingsAndAppliesThemAtOnce)
{
    // Only the 22c bank exists, so the 22khz radio is enabled and the click on it takes.
    PutText("data/q5snd.22c", "bank");
    PutText("ulmar2.ini", "[Audio]\nSampleRate=11khz\nMode=mono\n");
    // Cleared so the last check shows that the dialog itself switched the mode.
    g_CommandLine.stereo = 0;
    Steps({[](plat::Window* d) {
               plat::UiSlide(Item(d, SPEECH), -4);
               plat::UiSlide(Item(d, EFFECTS), 3);
               Click(d, 1009);
               Click(d, 1012);
           },
           Ok});
    EXPECT_EQ(ShowAudioDialog(nullptr), 1);
    EXPECT_EQ(ReadSettingString("Audio", "SampleRate", ""), std::string("22khz"));
    EXPECT_EQ(ReadSettingString("Audio", "Mode", ""), std::string("stereo"));
    // A position maps to the file as position * 8 + 128 and to the game state as (position + 16) *
    // 8; both give 96 for -4 and 152 for 3.
    EXPECT_EQ(ReadSettingInt("Audio", "SpeechVolume", 0), -4 * 8 + 128);
    EXPECT_EQ(ReadSettingInt("Audio", "EffectsVolume", 0), 3 * 8 + 128);
    EXPECT_EQ(g_GameState.settings.effectsVolume, (3 + 16) * 8) << "the effects step";
    EXPECT_EQ(g_GameState.settings.speechVolume, (-4 + 16) * 8) << "the speech step";
    EXPECT_EQ(g_CommandLine.stereo, 1) << "the mode takes effect at once";
}

TEST_F(LauncherDialogs, AudioCancelAndTheCloseBoxLeaveTheFileAsItWas)
{
    const std::string before = "[Audio]\nSpeechVolume=128\nMode=stereo\n";
    // Three ways out without OK: a Cancel command, a posted close from the system menu, and a step
    // that does nothing so the queue runs dry.
    const Step ways[] = {
        [](plat::Window* d) { plat::SendMessage(d, plat::WM_COMMAND, plat::MakeCommandParam(plat::IDCANCEL, 0), 0); },
        [](plat::Window* d) { plat::PostMessage(d, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0); },
        [](plat::Window*) {},   // left idle
    };
    for (const Step& way : ways) {
        PutText("ulmar2.ini", before);
        // The changes made before each way out must not reach the file.
        Steps({[](plat::Window* d) { plat::UiSlide(Item(d, SPEECH), 10); Click(d, 1013); }, way});
        EXPECT_EQ(ShowAudioDialog(nullptr), 0);
        EXPECT_EQ(Ini(), before);
    }
}

TEST_F(LauncherDialogs, AudioDragLoopsTheTestSoundOnceAndStopsItAtTheEndOrOnClose)
{
    // Sound goes to memory so its buffers can be counted; the last line puts the output back to
    // Null.
    plat::SoundSetOutput(plat::SoundSinkKind::Memory);
    ASSERT_EQ(CreateSoundDevice(nullptr), 1);
    Put("sounds/clicksound.wav", datagen::BuildClickSound());
    // Builds a step that moves the effects slider and sends the notice a drag would: the code in
    // the low word, the position as 16 bits in the high word (-3 goes as 0xFFFD), the slider as
    // the last argument.
    auto track = [](int32_t position, int32_t code) {
        return [=](plat::Window* d) {
            plat::Window* slider = Item(d, EFFECTS);
            plat::SendMessage(slider, plat::TBM_SETPOS, 1, position);
            plat::SendMessage(d, plat::WM_HSCROLL, static_cast<uintptr_t>(code) | static_cast<uintptr_t>(static_cast<uint16_t>(position)) << 16,
                              reinterpret_cast<intptr_t>(slider));
        };
    };
    // The -1 and false starting values show a step that never ran.
    int32_t buffersDuring = -1, buffersAfterFirst = -1;
    bool restartRefused = false, restartAfterEnd = false;
    // Clears the record of PlayWaveFile calls so that calls[0] below is the drag's first.
    WaveFileCallsClear();
    Steps({track(2, plat::TB_THUMBTRACK),
           [&](plat::Window*) { buffersAfterFirst = plat::SoundBufferCount(); },
           track(5, plat::TB_THUMBTRACK), track(-3, plat::TB_THUMBTRACK),
           [&](plat::Window*) {
               buffersDuring = plat::SoundBufferCount();
               // While the looped sound plays, a second play of the same file returns 0; a return
               // of 1 after the end notice shows the dialog stopped it.
               restartRefused = PlayWaveFile("sounds/clicksound.wav", 1, 1, -100, 0) == 0;
           },
           track(-3, plat::TB_ENDTRACK),
           [&](plat::Window*) { restartAfterEnd = PlayWaveFile("sounds/clicksound.wav", 1, 1, -100, 0) == 1; },
           track(7, plat::TB_THUMBTRACK),
           [](plat::Window* d) { plat::PostMessage(d, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0); }});
    // The close comes mid-drag, after the move to 7 and with no end notice, so closing must stop
    // the sound itself.
    ShowAudioDialog(nullptr);
    EXPECT_EQ(buffersDuring, buffersAfterFirst) << "the sound is started once";
    EXPECT_TRUE(restartRefused) << "it still plays while the slider moves";
    EXPECT_TRUE(restartAfterEnd) << "the end of the move stopped it";
    EXPECT_EQ(PlayWaveFile("sounds/clicksound.wav", 1, 0, 0, 0), 1) << "closing mid-move stopped it";
    const std::vector<WaveFileCall> calls = WaveFileCalls();
    // The first three recorded calls are the moves to 2, 5 and -3; each asks to loop and keep
    // playing, and against 2 the volume rises at 5 and falls at -3.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].path, "sounds/clicksound.wav");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].keepPlaying, 1);
        EXPECT_EQ(calls[i].loop, 1);
    }
    EXPECT_GT(calls[1].volume, calls[0].volume) << "the volume follows the slider";
    EXPECT_LT(calls[2].volume, calls[0].volume);
    // The device is released before the output returns to Null.
    ReleaseSound();
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
}

// ---- Video --------------------------------------------------------------------------------
int32_t g_DriverDialogs = 0;
std::vector<int32_t> g_DriverDialogFlags;
// Installed as the driver-settings routine: it counts each call, keeps its flag and returns 1.
int32_t CountDriverDialog(plat::Window*, int32_t flag)
{
    ++g_DriverDialogs;
    g_DriverDialogFlags.push_back(flag);
    return 1;
}
// Counts title refreshes through the shell hook, which a driver change calls.
int32_t g_TitleUpdates = 0;
void CountTitle() { ++g_TitleUpdates; }

class VideoDialog : public LauncherDialogs {
protected:
    void SetUp() override
    {
        LauncherDialogs::SetUp();
        // The global driver table is copied whole, so TearDown can restore it after the three test
        // drivers replace its first entries.
        saved.assign(g_RenderDrivers, g_RenderDrivers + GFXDLL_MAX_DRIVERS);
        savedCount = g_RenderDriverCount;
        savedDriver = g_RenderDriver;
        const char* names[] = {"Null Driver", "Soft Driver", "Fancy Driver"};
        for (int32_t i = 0; i < 3; ++i) {
            g_RenderDrivers[i] = RenderDriverRecord{};
            std::snprintf(g_RenderDrivers[i].driverName, sizeof g_RenderDrivers[i].driverName, "%s", names[i]);
            // Only the third driver, Fancy Driver, asks for its settings dialog first; the cases
            // below count that dialog.
            g_RenderDrivers[i].showDialogFirst = i == 2 ? 1 : 0;
        }
        g_RenderDriverCount = 3;
        g_RenderDriver = 0;
        // The chosen driver is stored in config.vrd in the fixture folder.
        ConfigStoreSetFilePath(PathOf("config.vrd").c_str());
        SetVideoDriverDialogRoutine(CountDriverDialog);
        // Only the title hook is given; the other two stay null.
        SetLauncherShellHooks(LauncherShellHooks{CountTitle, nullptr, nullptr});
        g_DriverDialogs = 0;
        g_DriverDialogFlags.clear();
        g_TitleUpdates = 0;
    }
    void TearDown() override
    {
        std::copy(saved.begin(), saved.end(), g_RenderDrivers);
        g_RenderDriverCount = savedCount;
        g_RenderDriver = savedDriver;
        ConfigStoreSetFilePath(nullptr);
        SetVideoDriverDialogRoutine(nullptr);
        SetLauncherShellHooks(LauncherShellHooks{});
        LauncherDialogs::TearDown();
    }
    std::vector<RenderDriverRecord> saved;
    int32_t savedCount = 0, savedDriver = 0;
};

// PROPERTIES is the button that opens the current driver's settings.
constexpr int32_t DRIVERS = 1162, MIPMAP = 1170, NORMAL = 1171, HIGH = 1172, POINT = 1173, BILINEAR = 1174,
                  TRILINEAR = 1175, PROPERTIES = 3;

TEST_F(VideoDialog, OpensFromTheStoredOptionsUnderTheDetailAndMipmapRules)
{
    // DETAIL 1, FILTER 3 and mipmapping off: each stored option is shown only as far as the rules
    // allow.
    PutText("ulmar2.ini", "[System Variables]\nDETAIL=1\nFILTER=3\nMIPMAP=FALSE\n");
    bool normal = false, highEnabled = true, bilinear = false, trilinearEnabled = true;
    std::string driver;
    Steps({[&](plat::Window* d) {
               normal = Checked(d, NORMAL) && !Checked(d, HIGH);
               highEnabled = Enabled(d, HIGH);
               bilinear = Checked(d, BILINEAR) && !Checked(d, TRILINEAR);
               trilinearEnabled = Enabled(d, TRILINEAR);
               driver = Text(d, DRIVERS);
               // Turning mipmapping on brings the trilinear choice back, checked, as the second
               // step checks.
               Click(d, MIPMAP);
           },
           [&](plat::Window* d) {
               EXPECT_TRUE(Enabled(d, TRILINEAR) && Checked(d, TRILINEAR));
               EXPECT_FALSE(Checked(d, POINT) || Checked(d, BILINEAR));
           },
           Ok});
    EXPECT_EQ(ShowVideoDialog(nullptr), 1);
    EXPECT_TRUE(normal) << "without HiRes/hires.txt a stored 1 shows normal detail";
    EXPECT_FALSE(highEnabled);
    EXPECT_TRUE(bilinear) << "mipmapping off shows a stored trilinear as bilinear";
    EXPECT_FALSE(trilinearEnabled);
    EXPECT_EQ(driver, "Null Driver");
    // With high detail not allowed, OK writes DETAIL 0, keeps FILTER 3 and stores mipmapping on.
    EXPECT_EQ(ReadSettingInt("System Variables", "DETAIL", -1), 0);
    EXPECT_EQ(ReadSettingInt("System Variables", "FILTER", -1), 3);
    EXPECT_EQ(ReadSettingBool("System Variables", "MIPMAP", -1), 1);
    // The driver's name is written as a line under the key path Brellan\Ulmar\Driver.
    EXPECT_NE(Get("config.vrd").find("Brellan\\Ulmar\\Driver Null Driver"), std::string::npos);

    // An empty marker file is enough to allow high detail.
    PutText("HiRes/hires.txt", "");
    bool high = false;
    Steps({[&](plat::Window* d) { high = Checked(d, HIGH) && Enabled(d, HIGH); }});
    PutText("ulmar2.ini", "[System Variables]\nDETAIL=1\n");
    ShowVideoDialog(nullptr);
    EXPECT_TRUE(high) << "the marker file allows high detail";
}

TEST_F(VideoDialog, ADriverChangeHoldsAtOnceAndAsksForItsSettingsOnce)
{
    // Chosen, then cancelled: the driver stays chosen and the title follows it.
    Steps({[](plat::Window* d) { plat::UiSelectRow(Item(d, DRIVERS), 1); }, [](plat::Window* d) { plat::EndDialog(d, plat::IDCANCEL); }});
    // A driver chosen in the list takes effect at once, so Cancel does not undo it.
    EXPECT_EQ(ShowVideoDialog(nullptr), 0);
    EXPECT_EQ(g_RenderDriver, 1);
    EXPECT_EQ(g_TitleUpdates, 1);
    EXPECT_EQ(Get("config.vrd"), "") << "nothing stored without OK";

    struct Case {
        const char* what;
        std::vector<Step> steps;
        int32_t dialogs;
    };
    const Step chooseFancy = [](plat::Window* d) { plat::UiSelectRow(Item(d, DRIVERS), 2); };
    const Step properties = [](plat::Window* d) { Click(d, PROPERTIES); };
    // Choosing Fancy Driver asks for its settings once at OK, and Properties after the choice
    // counts as that asking; Properties before the choice opens the current driver's dialog as
    // well, so that case makes two calls.
    const Case cases[] = {
        {"chosen, then OK: its dialog once", {chooseFancy, Ok}, 1},
        {"chosen, Properties, then OK: not again", {chooseFancy, properties, Ok}, 1},
        {"Properties, then chosen again, then OK", {properties, chooseFancy, Ok}, 2},
    };
    for (const Case& c : cases) {
        // Each case starts from the Null driver, so choosing Fancy Driver is always a change.
        g_RenderDriver = 0;
        g_DriverDialogs = 0;
        Steps(c.steps);
        EXPECT_EQ(ShowVideoDialog(nullptr), 1) << c.what;
        EXPECT_EQ(g_RenderDriver, 2) << c.what;
        EXPECT_EQ(g_DriverDialogs, c.dialogs) << c.what;
    }
    // Kept when it was already the driver at opening.
    g_DriverDialogs = 0;
    // Fancy Driver is already current when the dialog opens, so OK asks for nothing.
    Steps({Ok});
    ShowVideoDialog(nullptr);
    EXPECT_EQ(g_DriverDialogs, 0);
    EXPECT_NE(Get("config.vrd").find("Brellan\\Ulmar\\Driver Fancy Driver"), std::string::npos);
}

// ---- IP Address ---------------------------------------------------------------------------
TEST_F(LauncherDialogs, IpAddressOffersRecentAddressesAndPortsAndChecksTheForm)
{
    // IPAddress_1 holds "(none)" and is left out, so the list holds the other two recent addresses
    // and the last one used.
    PutText("ulmar2.ini", "[Player]\nIPAddress_0=10.1.1.1\nIPAddress_1=(none)\nIPAddress_2=10.2.2.2\n"
                          "IPAddress=10.9.9.9\nPort=27000\n");
    std::string address, port;
    intptr_t ports = 0, addresses = 0;
    Steps({[&](plat::Window* d) {
               address = Text(d, 1165);
               port = Text(d, 1166);
               addresses = Send(d, 1165, plat::CB_GETCOUNT);
               ports = Send(d, 1166, plat::CB_GETCOUNT);
               // "10.0.0" has three parts, so the first OK is refused with one message box and the
               // dialog stays open.
               plat::UiTypeText(Item(d, 1165), "10.0.0");
           },
           Ok,
           [](plat::Window* d) { plat::UiTypeText(Item(d, 1165), "300.1.1.1"); }, Ok});
    EXPECT_EQ(ShowIpAddressDialog(nullptr), 1);
    EXPECT_EQ(address, "10.9.9.9");
    EXPECT_EQ(addresses, 3) << "two recent addresses and the last one";
    EXPECT_EQ(port, "27000");
    EXPECT_EQ(ports, 11) << "the ten standard ports and the stored one";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Enter a valid IP address (i.e., 127.0.0.1)."});
    EXPECT_EQ(ReadSettingString("Player", "IPAddress", ""), std::string("300.1.1.1"));
    EXPECT_EQ(ReadSettingString("Player", "Port", ""), std::string("27000"));
}

TEST_F(LauncherDialogs, IpAddressOpensEmptyWithoutAddressesAndCancelWritesNothing)
{
    // A stored "(none)" opens an empty address box, and with no stored port the box shows 12888.
    PutText("ulmar2.ini", "[Player]\nIPAddress=(none)\n");
    std::string address = "x", port;
    Steps({[&](plat::Window* d) {
               address = Text(d, 1165);
               port = Text(d, 1166);
               plat::UiTypeText(Item(d, 1165), "127.0.0.1");
           },
           [](plat::Window* d) { plat::SendMessage(d, plat::WM_COMMAND, plat::IDCANCEL, 0); }});
    EXPECT_EQ(ShowIpAddressDialog(nullptr), 0);
    EXPECT_EQ(address, "");
    EXPECT_EQ(port, "12888");
    // Cancel leaves the file as it was, even after text was typed.
    EXPECT_EQ(Ini(), "[Player]\nIPAddress=(none)\n");
    Steps({[](plat::Window* d) {
               plat::UiTypeText(Item(d, 1165), "192.168.0.7");
               // The typed values, not entries picked from the lists, are what OK stores.
               plat::UiTypeText(Item(d, 1166), "12881");
           },
           Ok});
    EXPECT_EQ(ShowIpAddressDialog(nullptr), 1);
    EXPECT_EQ(ReadSettingString("Player", "IPAddress", ""), std::string("192.168.0.7"));
    EXPECT_EQ(ReadSettingString("Player", "Port", ""), std::string("12881"));
}

// ---- Arena Weapons ------------------------------------------------------------------------
std::vector<int32_t> ChosenWeapons(plat::Window* d)
{
    std::vector<int32_t> out;
    plat::Window* list = Item(d, 1005);
    // The list has 13 rows; each checked row adds its weapon number, in row order.
    for (int32_t row = 0; row < 13; ++row)
        if (ArenaListChecked(list, row))
            out.push_back(ArenaListWeapon(list, row));
    return out;
}

TEST_F(LauncherDialogs, ArenaWeaponsOpenFromTheStoredChoice)
{
    struct Case {
        const char* stored;   // null: no key
        std::vector<int32_t> chosen;
    };
    // No key and "(all)" both choose every weapon but 9 and 13; a repeated number gives no choice
    // at all, and reading "13 x 2" keeps only 13.
    const Case cases[] = {
        {nullptr, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
        {"(all)", {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
        {"9 13", {9, 13}},
        {"", {}},
        {"4 4", {}},
        {"13 x 2", {13}},
    };
    for (const Case& c : cases) {
        // The weapons dialog reads integrated.cfg, not the settings file; with no stored text the
        // file is left empty.
        PutText("integrated.cfg", c.stored ? std::string("[Config]\nArenaWeapons=") + c.stored + "\n" : "");
        // {-1} is no valid choice, so a step that never ran cannot pass.
        std::vector<int32_t> chosen = {-1};
        Steps({[&](plat::Window* d) { chosen = ChosenWeapons(d); }});
        EXPECT_EQ(ShowArenaWeaponsDialog(nullptr), 0);
        EXPECT_EQ(chosen, c.chosen) << (c.stored ? c.stored : "none");
    }
}

TEST_F(LauncherDialogs, ArenaWeaponsOkWritesTheChoiceWhileOtherReadsKeepTheSettingsFile)
{
    // The same key in the settings file tells the test which file a read reached.
    PutText("ulmar2.ini", "[Config]\nArenaWeapons=from the settings file\n");
    PutText("integrated.cfg", "[Config]\nArenaWeapons=9 13\n");
    std::string readElsewhere;
    Steps({[](plat::Window* d) {
               plat::UiSelectRow(Item(d, 1005), 8);   // Skull Drill off
               plat::UiSelectRow(Item(d, 1005), 12);  // Nuke off
           },
           [&](plat::Window*) {
               // A read from another thread while the dialog works on integrated.cfg still reaches
               // the settings file, so the dialog's switch of files is not seen there.
               std::thread reader([&] { readElsewhere = ReadSettingString("Config", "ArenaWeapons", ""); });
               reader.join();
           },
           Ok});
    EXPECT_EQ(ShowArenaWeaponsDialog(nullptr), 1);
    EXPECT_EQ(readElsewhere, "from the settings file");
    // Rows 8 and 12 hold weapons 9 and 13, so both clicks leave nothing chosen.
    EXPECT_EQ(Get("integrated.cfg"), "[Config]\nArenaWeapons=\n") << "none chosen: an empty value";
    // After OK the default settings file is in use again.
    EXPECT_EQ(SettingsFilePath(), SETTINGS_DEFAULT_PATH);
    std::vector<int32_t> chosen = {-1};
    Steps({[&](plat::Window* d) { chosen = ChosenWeapons(d); }});
    ShowArenaWeaponsDialog(nullptr);
    EXPECT_TRUE(chosen.empty());
    // The file is written with owner-only permissions.
    EXPECT_EQ(Mode(PathOf("integrated.cfg")), 0600);
}

// ---- Host a Game --------------------------------------------------------------------------
constexpr int32_t MAX_PLAYERS = 1001, GAME_TYPE = 1002, NUM_TEAMS = 1003, LEVEL_SET = 1004, PASSWORD_EDIT = 1026,
                  WEAPONS_LIST = 1028, RELICS = 1030, HEALTH = 1031, FRIENDLY_FIRE = 1050, ENEMIES_DROP = 1041,
                  WEAPONS_REMAIN = 1029, MAX_AMMO = 1081, HEALTH_EDIT = 1069, PASSWORD = 1071, NOTIFY = 1084,
                  AVAILABLE = 1086, SELECTED = 1087, ADD = 1088, REMOVE = 1089, ADD_ALL = 1090, RANDOMIZE = 1091,
                  REMOVE_ALL = 1092, LOAD = 1093, SAVE = 1094, SERVER_NAME = 1166, FRAG_EDIT = 1067,
                  POINT_EDIT = 1070, POINT_SPIN = 1054;

// Picks a game type by its row: 1 Team Vull Match, 2 CTF, 3 Arena and 4 Team Arena, as the steps
// below use them.
void SelectType(plat::Window* d, int32_t row) { plat::UiSelectRow(Item(d, GAME_TYPE), row); }

class HostDialog : public LauncherDialogs {
protected:
    void SetUp() override
    {
        LauncherDialogs::SetUp();
        // The level sets every host test opens with; their level names let the lists below be
        // checked by text.
        Put("data/Vull Match.lsm", datagen::BuildNamedLevelSet({"Courtyard", "Catacombs", "Sky Temple"}));
        Put("data/Arena.lsm", datagen::BuildNamedLevelSet({"The Pit", "Bone Ring"}));
        Put("data/CTF.lsm", datagen::BuildNamedLevelSet({"Twin Forts"}));
    }
    // Everything a valid OK needs.
    static void Ready(plat::Window* d) { plat::UiTypeText(Item(d, SERVER_NAME), "Server"); }
};

TEST_F(HostDialog, OpensWithTheDefaultsAndAllLevelsOfTheMatchingSet)
{
    std::vector<std::string> available, selected;
    std::string type, set, frag, point, name, players;
    bool relics = false, friendly = true, teams = true, password = true, arena = true, notify = false;
    Steps({[&](plat::Window* d) {
        available = ListTexts(d, AVAILABLE);
        selected = ListTexts(d, SELECTED);
        type = Text(d, GAME_TYPE);
        set = Text(d, LEVEL_SET);
        frag = Text(d, FRAG_EDIT);
        point = Text(d, POINT_EDIT);
        name = Text(d, SERVER_NAME);
        players = Text(d, MAX_PLAYERS);
        relics = Checked(d, RELICS) && Checked(d, HEALTH);
        friendly = Enabled(d, FRIENDLY_FIRE);
        teams = Enabled(d, NUM_TEAMS);
        // False means the password is neither checked nor editable at opening.
        password = Checked(d, PASSWORD) || Enabled(d, PASSWORD_EDIT);
        arena = Enabled(d, WEAPONS_LIST) || Enabled(d, HEALTH_EDIT);
        // With g_NetIsLan 0 from SetUp, the listing-service notice is both checked and enabled.
        notify = Checked(d, NOTIFY) && Enabled(d, NOTIFY);
        EXPECT_EQ(Send(d, GAME_TYPE, plat::CB_GETCOUNT), 5);
        EXPECT_EQ(Text(d, 1037), "None") << "a limit of 0";
    }});
    EXPECT_EQ(ShowHostGameDialog(nullptr), 0);
    EXPECT_EQ(type, "Vull Match");
    EXPECT_EQ(set, "Vull Match");
    EXPECT_EQ(available, (std::vector<std::string>{"Courtyard", "Catacombs", "Sky Temple"}));
    EXPECT_EQ(selected, available) << "no \"Levels\": every level";
    EXPECT_EQ(frag, "20");
    EXPECT_EQ(point, "5000");
    EXPECT_EQ(name, "(none)");
    EXPECT_EQ(players, "4");
    EXPECT_TRUE(relics);
    EXPECT_FALSE(friendly);
    EXPECT_FALSE(teams);
    EXPECT_FALSE(password);
    EXPECT_FALSE(arena);
    EXPECT_TRUE(notify);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(HostDialog, GameTypesSwitchTheirLevelSetAndControls)
{
    struct Seen {
        std::string set;
        std::vector<std::string> levels;
        bool arena, rules, teams, friendly;
    };
    // Each look takes the level set, its levels and four enable states at once; arena and rules
    // need all four of their controls enabled.
    auto look = [](plat::Window* d) {
        return Seen{Text(d, LEVEL_SET), ListTexts(d, AVAILABLE),
                    Enabled(d, WEAPONS_LIST) && Enabled(d, HEALTH_EDIT) && Enabled(d, MAX_AMMO) && Enabled(d, 1174),
                    Enabled(d, RELICS) && Enabled(d, HEALTH) && Enabled(d, ENEMIES_DROP) && Enabled(d, WEAPONS_REMAIN),
                    Enabled(d, NUM_TEAMS), Enabled(d, FRIENDLY_FIRE)};
    };
    std::vector<Seen> seen;
    // Types are switched in one open dialog, each selection followed at once by a look.
    Steps({[&](plat::Window* d) { SelectType(d, 3); seen.push_back(look(d)); },                     // Arena
           [&](plat::Window* d) { SelectType(d, 4); seen.push_back(look(d)); },                     // Team Arena
           [&](plat::Window* d) { SelectType(d, 2); seen.push_back(look(d)); },                     // CTF
           [&](plat::Window* d) { SelectType(d, 1); seen.push_back(look(d)); }});                   // Team Vull Match
    ShowHostGameDialog(nullptr);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].set, "Arena");
    EXPECT_EQ(seen[0].levels, (std::vector<std::string>{"The Pit", "Bone Ring"}));
    EXPECT_TRUE(seen[0].arena);
    EXPECT_FALSE(seen[0].rules) << "relics, health, drops and remain do not apply";
    EXPECT_FALSE(seen[0].teams);
    EXPECT_TRUE(seen[1].teams && seen[1].friendly && seen[1].arena);
    EXPECT_EQ(seen[2].set, "CTF");
    EXPECT_FALSE(seen[2].teams) << "CTF plays two teams";
    EXPECT_FALSE(seen[2].arena);
    EXPECT_TRUE(seen[2].rules);
    EXPECT_EQ(seen[3].set, "Vull Match");
    EXPECT_TRUE(seen[3].teams && seen[3].friendly);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(HostDialog, ASetOfAnotherKindIsRefusedAndThePreviousSetReturns)
{
    std::string set;
    std::vector<std::string> levels;
    Steps({[&](plat::Window* d) {
        // -1 as the start index searches the whole combo box for an exact match.
        const intptr_t ctf = Send(d, LEVEL_SET, plat::CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1),
                                  reinterpret_cast<intptr_t>("CTF"));
        // A set of another kind raises a message box and the Vull Match set comes back, its three
        // levels still selected.
        plat::UiSelectRow(Item(d, LEVEL_SET), static_cast<int32_t>(ctf));
        set = Text(d, LEVEL_SET);
        levels = ListTexts(d, SELECTED);
    }});
    ShowHostGameDialog(nullptr);
    EXPECT_EQ(set, "Vull Match");
    EXPECT_EQ(levels.size(), 3u);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"You can't use the \"CTF\" level set in Vull Match games.\n"
                                                   "You must use Vull Match type level sets for Vull Match type games."});
}

TEST_F(HostDialog, LevelListsAddRemoveAndStopAtOneHundred)
{
    std::vector<std::string> many;
    for (int32_t i = 0; i < 101; ++i)
        many.push_back("Level " + std::to_string(i));
    // Named before "Vull Match" in the folder: the game type chooses it.
    Put("data/Vull Match Big.lsm", datagen::BuildNamedLevelSet(many));
    // Levels lists level indexes; "5 " opens with Level 5 alone selected.
    PutText("ulmar2.ini", "[Config]\nLevels=5 \n");
    std::vector<std::string> opened, remaining;
    intptr_t afterAll = 0, afterRemoveAll = 0, afterAdd = 0, afterRemove = 0;
    bool buttonsOff = false;
    Steps({[&](plat::Window* d) {
        opened = ListTexts(d, SELECTED);
        // Add All takes rows until the selected list holds HOST_MAX_LEVELS, then shows one message
        // box.
        Click(d, ADD_ALL);
        afterAll = Send(d, SELECTED, plat::LB_GETCOUNT);
        Click(d, REMOVE_ALL);
        afterRemoveAll = Send(d, SELECTED, plat::LB_GETCOUNT);
        // With the selected list emptied, Randomize, Remove All and Add are all disabled.
        buttonsOff = !Enabled(d, RANDOMIZE) && !Enabled(d, REMOVE_ALL) && !Enabled(d, ADD);
        plat::UiSelectRow(Item(d, AVAILABLE), 3);
        // Rows 3 and 1 are selected together; Add puts them in list order, Level 1 then Level 3,
        // so removing row 0 leaves Level 3.
        plat::UiSelectRow(Item(d, AVAILABLE), 1);
        Click(d, ADD);
        afterAdd = Send(d, SELECTED, plat::LB_GETCOUNT);
        plat::UiSelectRow(Item(d, SELECTED), 0);
        Click(d, REMOVE);
        afterRemove = Send(d, SELECTED, plat::LB_GETCOUNT);
        remaining = ListTexts(d, SELECTED);
    }});
    ShowHostGameDialog(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"Level 5"});
    EXPECT_EQ(afterAll, HOST_MAX_LEVELS) << "adding stops at 100";
    EXPECT_EQ(afterRemoveAll, 0);
    EXPECT_TRUE(buttonsOff);
    EXPECT_EQ(afterAdd, 2);
    EXPECT_EQ(afterRemove, 1);
    EXPECT_EQ(remaining, std::vector<std::string>{"Level 3"}) << "added in list order, the first removed";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"You can only add up to 100 levels.\n"});
}

TEST_F(HostDialog, RandomizeGivesAPermutationOfTheSelectedLevels)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < 12; ++i)
        names.push_back("Level " + std::to_string(i));
    // Replaces the fixture's Vull Match set with twelve levels, all selected at opening.
    Put("data/Vull Match.lsm", datagen::BuildNamedLevelSet(names));
    std::vector<std::string> first, second;
    // The same seed before each dialog must give the same order; the multiset check shows nothing
    // is lost or doubled.
    LauncherRandomSeed(7);
    Steps({[&](plat::Window* d) { Click(d, RANDOMIZE); first = ListTexts(d, SELECTED); }});
    ShowHostGameDialog(nullptr);
    LauncherRandomSeed(7);
    Steps({[&](plat::Window* d) { Click(d, RANDOMIZE); second = ListTexts(d, SELECTED); }});
    ShowHostGameDialog(nullptr);
    EXPECT_EQ(first, second) << "the same seed, the same order";
    EXPECT_NE(first, names);
    EXPECT_EQ(std::multiset<std::string>(first.begin(), first.end()), std::multiset<std::string>(names.begin(), names.end()));
}

TEST_F(HostDialog, OkRefusesInOrderThenWritesBothFilesPrivately)
{
    PutText("ulmar2.ini", "[Audio]\nMode=stereo\n");
    PutText("integrated.cfg", "[Config]\nArenaWeapons=1 2 \n");
    // Set to 0644 so the final check shows that writing sets the mode to 0600.
    ASSERT_EQ(chmod(PathOf("integrated.cfg").c_str(), 0644), 0);
    // One answer per box in order: the fifth, the player-count warning, is answered Cancel and the
    // dialog stays open; the sixth, OK, lets the dialog finish.
    plat::MessageBoxScript({plat::MbResult::Ok, plat::MbResult::Ok, plat::MbResult::Ok, plat::MbResult::Ok,
                            plat::MbResult::Cancel, plat::MbResult::Ok});
    // Both streams are captured so the check after the dialog can show the password was never
    // printed.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Each step clears one refusal and meets the next: empty password, "(none)" as password, no
    // server name, no level, then the player count, which reads back as 5.
    Steps({[](plat::Window* d) { Click(d, PASSWORD); Ok(d); },                                   // checked, empty
           [](plat::Window* d) { plat::UiTypeText(Item(d, PASSWORD_EDIT), "(none)"); Ok(d); },   // "(none)"
           [](plat::Window* d) { plat::UiTypeText(Item(d, PASSWORD_EDIT), "hunter2"); Ok(d); },  // no name
           [](plat::Window* d) { Ready(d); Click(d, REMOVE_ALL); Ok(d); },                        // no level
           [](plat::Window* d) { Click(d, ADD_ALL); plat::UiSelectRow(Item(d, MAX_PLAYERS), 3); Ok(d); },  // 5: Cancel
           Ok});                                                                                  // 5: OK
    const int32_t answer = ShowHostGameDialog(nullptr);
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 1);
    const std::vector<std::string> boxes = BoxTexts();
    const std::vector<std::string> expected = {
        "You must specify a password!\nType a valid password in the \"Password\" edit box.",
        "You must specify a password!\nType a valid password in the \"Password\" edit box.",
        "You must name the server!\nType a name in the \"Name the Server\" edit box.",
        "You must select at least one level!\nDouble click on a level to add it to the selected list.",
        "For best performance, limit an Internet game to 4 players.",
        "For best performance, limit an Internet game to 4 players.",
    };
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(output.find("hunter2"), std::string::npos) << "the password reaches no output";
    for (const char* file : {"ulmar2.ini", "integrated.cfg"}) {
        // Null reads the settings file in use and HOST_CONFIG_PATH reads integrated.cfg; both must
        // hold the same host settings.
        const char* path = std::string(file) == "ulmar2.ini" ? nullptr : HOST_CONFIG_PATH;
        EXPECT_EQ(ReadSettingStringIn(path, "Config", "HostName", ""), "Server") << file;
        EXPECT_EQ(ReadSettingStringIn(path, "Config", "Password", ""), "hunter2") << file;
        // Levels goes through the long-string reader; the three levels come back as "0 1 2".
        EXPECT_EQ(ReadSettingLongStringIn(path, "Config", "Levels", ""), "0 1 2") << file;
        EXPECT_EQ(ReadSettingIntIn(path, "Config", "MaxPlayers", 0), 5) << file;
        EXPECT_EQ(ReadSettingIntIn(path, "Config", "FragLimit", 0), 20) << file;
        EXPECT_EQ(ReadSettingBoolIn(path, "Config", "NotifyGameSpy", 0), 1) << file;
        EXPECT_EQ(Mode(PathOf(file)), 0600) << file;
    }
    // Writing integrated.cfg keeps its ArenaWeapons entry; the stored "1 2 " comes back without
    // its trailing blank.
    EXPECT_EQ(ReadSettingStringIn(HOST_CONFIG_PATH, "Config", "ArenaWeapons", ""), "1 2") << "left alone";
    // The settings file keeps its other sections.
    EXPECT_EQ(ReadSettingString("Audio", "Mode", ""), std::string("stereo"));
}

TEST_F(HostDialog, LevelsOfAnyLengthRoundTripAndLoadedFilesLeaveTheSettingsFileInUse)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < 120; ++i)
        names.push_back("Level " + std::to_string(i));
    Put("data/Vull Match.lsm", datagen::BuildNamedLevelSet(names));
    std::string levels;
    for (int32_t i = 20; i < 120; ++i)
        levels += std::to_string(i) + " ";
    // At least 300 characters, past the 127-character cut of the plain string read, so only the
    // long-string path can carry them.
    ASSERT_GE(levels.size(), 300u);
    PutText("saved.cfg", "[Config]\nHostName=Saved\nGameType=Vull Match\nLevels=" + levels +
                             "\nPassword=(none)\nFragLimit=0\nPointLimit=2500\n");
    // The load answer "saved" resolves to saved.cfg, and the save answer dir.x/copy is written as
    // copy.cfg, so the dot in the folder's name is not taken for an extension.
    plat::FileDialogScript({{true, PathOf("saved")}, {true, PathOf("dir.x/copy")}});
    // The folder must exist before the save.
    std::filesystem::create_directory(PathOf("dir.x"));
    intptr_t count = 0;
    std::string frag, point, name;
    Steps({[](plat::Window* d) { Click(d, LOAD); },
           [&](plat::Window* d) {
               count = Send(d, SELECTED, plat::LB_GETCOUNT);
               frag = Text(d, FRAG_EDIT);
               point = Text(d, POINT_EDIT);
               name = Text(d, SERVER_NAME);
               Click(d, SAVE);
           },
           [](plat::Window* d) { plat::SendMessage(d, plat::WM_COMMAND, plat::IDCANCEL, 0); }});
    EXPECT_EQ(ShowHostGameDialog(nullptr), 0);
    // All 100 stored indexes, 20 to 119, load into the selected list.
    EXPECT_EQ(count, 100);
    // A loaded FragLimit of 0 shows as "None".
    EXPECT_EQ(frag, "None");
    EXPECT_EQ(point, "2500");
    EXPECT_EQ(name, "Saved");
    // Values are kept without their trailing blank.
    EXPECT_EQ(ReadSettingLongStringIn(PathOf("dir.x/copy.cfg").c_str(), "Config", "Levels", "") + " ", levels);
    EXPECT_EQ(Mode(PathOf("dir.x/copy.cfg")), 0600);
    EXPECT_EQ(SettingsFilePath(), SETTINGS_DEFAULT_PATH) << "later reads go to ./ulmar2.ini";
    // Load and Save use the files chosen in the file dialogs; without OK, integrated.cfg is never
    // created.
    EXPECT_FALSE(std::filesystem::exists(PathOf("integrated.cfg"))) << "Cancel saves nothing";
    const std::vector<plat::FileDialogRecord> dialogs = plat::FileDialogLog();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].request.title, "Load configuration");
    EXPECT_EQ(dialogs[1].request.title, "Save configuration");
}

TEST_F(HostDialog, LanGamesAreNotToldToTheListingServiceAndSpinsStepTheirLimits)
{
    // Set after SetUp; the fixture's KeptGlobal puts it back at the end.
    g_NetIsLan = 1;
    bool notify = true;
    std::string point;
    Steps({[&](plat::Window* d) {
        notify = Enabled(d, NOTIFY);
        plat::Window* spin = Item(d, POINT_SPIN);
        const plat::Rect r = plat::ClientRect(spin);
        // A press at (1, 1) lies in the spin's upper half and steps the point limit up once, from
        // 5000 to 5500.
        plat::SendMessage(spin, plat::WM_LBUTTONDOWN, 0, plat::MakePointParam(1, 1));   // upper half: up
        point = Text(d, POINT_EDIT);
        (void)r;
    }});
    ShowHostGameDialog(nullptr);
    EXPECT_FALSE(notify);
    EXPECT_EQ(point, "5500") << "the point limit steps by 500";
}

// ---- The launcher's requests and the pictures -----------------------------------------------
TEST_F(LauncherDialogs, SetupRequestsOpenTheDialogsUnlessScripted)
{
    // Without a script, the request opens the IP Address dialog, driven by these steps.
    Steps({[](plat::Window* d) { plat::UiTypeText(Item(d, 1165), "127.0.0.1"); }, Ok});
    EXPECT_EQ(RunSetupDialog(nullptr, DIALOG_IP_ADDRESS), 1);
    EXPECT_EQ(ReadSettingString("Player", "IPAddress", ""), std::string("127.0.0.1"));
    // A scripted 0 answers the next request without opening a dialog; both requests land in the
    // log, the first with the dialog's own answer of 1.
    SetupDialogScript({0});
    EXPECT_EQ(RunSetupDialog(nullptr, DIALOG_AUDIO), 0);
    const std::vector<SetupDialogRecord> log = SetupDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].dialog, DIALOG_IP_ADDRESS);
    EXPECT_EQ(log[0].answer, 1);
}

TEST_F(HostDialog, PicturesShowTheBackdropTheStateAndMaskedPasswords)
{
    // Both banks exist, so two rate radios are enabled.
    PutText("data/q5snd.22c", "bank");
    PutText("data/q5snd.11c", "bank");
    // The stored password is six characters long.
    PutText("ulmar2.ini", "[Config]\nPassword=abcdef\n");
    // Both choice pictures are put under res/ before any dialog opens.
    Put("res/122.bmp", datagen::BuildChoicePicture(true));
    Put("res/123.bmp", datagen::BuildChoicePicture(false));
    auto backdrop = [](plat::Window* d) { EXPECT_EQ(plat::SurfacePixel(Picture(d), 2, 2), BACKDROP) << plat::WindowTitle(d); };
    // Audio: a checked radio and an unchecked one differ; the knob moves with its slider.
    Steps({[&](plat::Window* d) {
        backdrop(d);
        // Radios 1009 and 1010 are in different states here, so their regions must differ.
        EXPECT_NE(Region(d, 1009), Region(d, 1010));
        const std::vector<uint32_t> before = Region(d, EFFECTS);
        plat::UiSlide(Item(d, EFFECTS), -10);
        EXPECT_NE(Region(d, EFFECTS), before);
        EXPECT_TRUE(plat::WindowWritePng(d, PathOf("audio.png")));
    }});
    ShowAudioDialog(nullptr);
    // Video: a disabled control draws otherwise than an enabled one.
    Steps({[&](plat::Window* d) {
        backdrop(d);
        // 1175 is the trilinear radio; the mipmap click changes its enabled state and so its
        // drawing.
        const std::vector<uint32_t> disabled = Region(d, 1175);
        Click(d, MIPMAP);
        EXPECT_NE(Region(d, 1175), disabled);
    }});
    ShowVideoDialog(nullptr);
    // Host: the password shows as asterisks, the same for any text of its length.
    Steps({[&](plat::Window* d) {
        backdrop(d);
        const std::vector<uint32_t> first = Region(d, PASSWORD_EDIT);
        // "uvwxyz" has as many characters as the stored "abcdef", so the masked picture stays the
        // same; five characters change it.
        plat::UiTypeText(Item(d, PASSWORD_EDIT), "uvwxyz");
        EXPECT_EQ(Region(d, PASSWORD_EDIT), first);
        plat::UiTypeText(Item(d, PASSWORD_EDIT), "uvwxy");
        EXPECT_NE(Region(d, PASSWORD_EDIT), first);
        EXPECT_TRUE(plat::WindowWritePng(d, PathOf("host.png")));
        // This click opens Arena Weapons over the host dialog; the next step runs against it as
        // the innermost dialog, and once the queue is empty both dialogs end in turn.
        Click(d, WEAPONS_LIST);
    },
           // Arena Weapons over it: chosen rows show the chosen picture.
           [&](plat::Window* d) {
               backdrop(d);
               const plat::Surface picture = Picture(d);
               const plat::Rect r = plat::ControlRectInTop(Item(d, 1005));
               // Rows are the font height plus 4 tall; each probe sits 6 pixels into row 1 or row
               // 9, past a 2-pixel inset.
               const int32_t rowHeight = plat::FontPixelHeight(nullptr) + 4;
               const uint32_t chosen = plat::SurfacePixel(picture, r.left + 2 + 6, r.top + rowHeight + 2 + 6);
               const uint32_t skull = plat::SurfacePixel(picture, r.left + 2 + 6, r.top + 9 * rowHeight + 2 + 6);
               EXPECT_EQ(chosen, 0x0020C020u) << "Volt Bow is chosen";
               EXPECT_EQ(skull, 0x00FFFFFFu) << "Skull Drill is not";
           }});
    ShowHostGameDialog(nullptr);
    // The IP Address dialog is checked only for the backdrop.
    Steps({[&](plat::Window* d) { backdrop(d); }});
    ShowIpAddressDialog(nullptr);
}

} // namespace
