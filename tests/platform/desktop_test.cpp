// desktop_test.cpp -- the live event source and the live sound output: SDL events pushed into its
// queue reach the keyboard, the mouse and the program's notices; a virtual joystick is attached
// when plugged, fed, and centred when unplugged; a tone played through SDL's dummy sound driver
// keeps the output queue bounded however far the mix runs ahead.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "platform/devices/desktop.h"
#include "platform/devices/desktop_internal.h"
#include "platform/devices/devices.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/sound.h"
#include "platform/ui/draw.h"

namespace {

namespace dev = plat::dev;

TEST(DesktopTables, ScanCodesHatsAndAxesAsTheKeyMapsAndDevicesCountThem)
{
    struct Case {
        SDL_Scancode sdl;
        uint8_t scan;
    };
    const Case keys[] = {{SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E},
                         {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_F12, 0x58},   {SDL_SCANCODE_KP_ENTER, 0x9C},
                         {SDL_SCANCODE_UP, 0xC8},    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_UNKNOWN, 0},
                         {SDL_SCANCODE_F24, 0}};
    for (const Case& k : keys) EXPECT_EQ(dev::DesktopScanCode(k.sdl), k.scan) << SDL_GetScancodeName(k.sdl);
    EXPECT_EQ(dev::DesktopScanCode(-1), 0);
    EXPECT_EQ(dev::DesktopScanCode(SDL_NUM_SCANCODES), 0);

    EXPECT_EQ(dev::DesktopHatValue(SDL_HAT_CENTERED), dev::JOY_HAT_CENTRED);
    EXPECT_EQ(dev::DesktopHatValue(SDL_HAT_UP), 0u);
    EXPECT_EQ(dev::DesktopHatValue(SDL_HAT_RIGHT), 9000u);
    EXPECT_EQ(dev::DesktopHatValue(SDL_HAT_LEFTUP), 31500u);
    EXPECT_EQ(dev::DesktopAxisValue(-32768), 0);
    EXPECT_EQ(dev::DesktopAxisValue(0), 32768);
    EXPECT_EQ(dev::DesktopAxisValue(32767), 65535);
}

// SDL falls to its off-screen driver (or the dummy one) when no display answers: their windows show
// nowhere, so they are no display unless SDL_VIDEODRIVER asked for drivers (then SDL starts only
// one of those).
TEST(DesktopTables, OnlyADriverThatShowsWindowsOrOneAskedForCountsAsADisplay)
{
    struct Case {
        const char* driver;
        const char* asked;
        bool counts;
    };
    const Case cases[] = {
        {"x11", nullptr, true},          {"wayland", "", true},          {"KMSDRM", nullptr, true},
        {"offscreen", nullptr, false},   {"dummy", "", false},           {"evdev", nullptr, false},
        {"Offscreen", nullptr, false},   {"offscreen", "offscreen", true}, {"dummy", "x11,dummy", true},
        {nullptr, nullptr, false},       {nullptr, "x11", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dev::DesktopDriverShowsWindows(c.driver, c.asked), c.counts)
            << (c.driver ? c.driver : "(none)") << " asked " << (c.asked ? c.asked : "(unset)");
    }
}

std::vector<dev::DesktopEvent> s_Notices;
void Note(dev::DesktopEvent e) { s_Notices.push_back(e); }

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev::DevicesReset();
        s_Notices.clear();
        ASSERT_TRUE(dev::DesktopInputStart(Note)) << SDL_GetError();
    }
    void TearDown() override
    {
        dev::DesktopInputStop();
        dev::DevicesReset();
    }

    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event Motion(uint32_t window, int32_t dx, int32_t dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        return e;
    }
    static SDL_Event WindowEvent(uint32_t window, uint8_t event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window;
        e.window.event = event;
        return e;
    }
    static constexpr uint32_t GAME_WINDOW = 7;
    static constexpr uint32_t OTHER_WINDOW = 8;   // another window of the desktop's
};

TEST_F(Desktop, PushedKeyMouseAndWindowEventsReachTheDevicesAndTheProgram)
{
    dev::Keyboard* keyboard = dev::KeyboardCreate();
    dev::Mouse* mouse = dev::MouseCreate();
    ASSERT_EQ(dev::KeyboardAcquire(keyboard), dev::Result::Ok);
    ASSERT_EQ(dev::MouseAcquire(mouse), dev::Result::Ok);

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;   // the game's window takes the focus; its first motion is dropped
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    e.window.windowID = GAME_WINDOW;
    Push(e);
    e = Motion(GAME_WINDOW, 300, 300);
    Push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    Push(e);
    e.key.repeat = 1;   // held keys repeat on the desktop; the devices see one press
    Push(e);
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    Push(e);
    e = Motion(GAME_WINDOW, 5, -3);
    Push(e);
    Push(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = GAME_WINDOW;
    e.wheel.y = 1;
    Push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    Push(e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(e);
    e = {};
    e.type = SDL_QUIT;
    Push(e);

    dev::KeyEvent keys[8];
    int32_t count = 0;
    ASSERT_EQ(dev::KeyboardRead(keyboard, keys, 8, &count), dev::Result::Ok);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(keys[0].scanCode, 0x1C);
    EXPECT_EQ(keys[0].down, 0x80);
    EXPECT_EQ(keys[1].scanCode, 0x1C);
    EXPECT_EQ(keys[1].down, 0);

    dev::MouseState state{};
    ASSERT_EQ(dev::MouseRead(mouse, &state), dev::Result::Ok);
    EXPECT_EQ(state.dx, 10);
    EXPECT_EQ(state.dy, -6);
    EXPECT_EQ(state.dz, 120);
    EXPECT_EQ(state.buttons[1], 0x80);
    EXPECT_EQ(state.buttons[0], 0);

    const std::vector<dev::DesktopEvent> expected = {dev::DesktopEvent::FocusGained, dev::DesktopEvent::FocusLost,
                                                     dev::DesktopEvent::FocusGained, dev::DesktopEvent::Quit};
    EXPECT_EQ(s_Notices, expected);
    dev::MouseRelease(mouse);
    dev::KeyboardRelease(keyboard);
}

// The mouse is the game's only while its window has the focus: motion before the window takes
// it, over another window or after the window lost it never reaches the game, nor does the first
// motion after the window takes the focus or the pointer comes back into it (SDL's delta then
// spans the pointer's whole way outside); every other motion arrives at its full size.
TEST_F(Desktop, OnlyMotionInTheFocusedWindowReachesTheMouseAndNoJumpOnTakingIt)
{
    dev::Mouse* mouse = dev::MouseCreate();
    ASSERT_EQ(dev::MouseAcquire(mouse), dev::Result::Ok);
    struct Step {
        const char* what;
        std::vector<SDL_Event> events;
        int32_t dx, dy, dz;
    };
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = GAME_WINDOW;
    wheel.wheel.y = -1;
    const Step steps[] = {
        {"motion and wheel before any window has the focus",
         {Motion(GAME_WINDOW, 30, 40), Motion(0, 8, 9), Motion(0, 8, 9), wheel},
         0, 0, 0},
        {"the focus taken: the first motion is the pointer's jump",
         {WindowEvent(GAME_WINDOW, SDL_WINDOWEVENT_FOCUS_GAINED), Motion(GAME_WINDOW, 400, 400)}, 0, 0, 0},
        {"ordinary motion and the wheel", {Motion(GAME_WINDOW, 5, -3), Motion(GAME_WINDOW, 7, 2), wheel}, 12, -1, -120},
        {"the pointer passing over another window", {Motion(OTHER_WINDOW, 200, 0)}, 0, 0, 0},
        {"the pointer back in: the first motion spans its way outside",
         {WindowEvent(GAME_WINDOW, SDL_WINDOWEVENT_LEAVE), WindowEvent(GAME_WINDOW, SDL_WINDOWEVENT_ENTER),
          Motion(GAME_WINDOW, -380, 390), Motion(GAME_WINDOW, 2, 4)},
         2, 4, 0},
        {"another window losing the focus changes nothing",
         {WindowEvent(OTHER_WINDOW, SDL_WINDOWEVENT_FOCUS_LOST), Motion(GAME_WINDOW, -1, -1)}, -1, -1, 0},
        {"the focus lost: motion over the window and the wheel",
         {WindowEvent(GAME_WINDOW, SDL_WINDOWEVENT_FOCUS_LOST), Motion(GAME_WINDOW, 100, 400), wheel}, 0, 0, 0},
        {"the focus taken again", {WindowEvent(GAME_WINDOW, SDL_WINDOWEVENT_FOCUS_GAINED), Motion(GAME_WINDOW, 90, 90),
                                    Motion(GAME_WINDOW, -4, 6)},
         -4, 6, 0},
    };
    for (const Step& step : steps) {
        for (const SDL_Event& e : step.events) Push(e);
        dev::MouseState state{};
        ASSERT_EQ(dev::MouseRead(mouse, &state), dev::Result::Ok);
        EXPECT_EQ(state.dx, step.dx) << step.what;
        EXPECT_EQ(state.dy, step.dy) << step.what;
        EXPECT_EQ(state.dz, step.dz) << step.what;
    }
    dev::MouseRelease(mouse);
}

// With the system keys held, Ctrl+Esc, Alt+Tab and Alt+Esc are swallowed whole (press and
// release) while the keys alone and other combinations reach the keyboard; let go, they all do.
TEST_F(Desktop, HeldSystemKeysSwallowTheTaskSwitchCombinations)
{
    dev::Keyboard* keyboard = dev::KeyboardCreate();
    ASSERT_EQ(dev::KeyboardAcquire(keyboard), dev::Result::Ok);
    auto press = [&](SDL_Scancode key, uint16_t modifiers) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = key;
        e.key.keysym.mod = modifiers;
        Push(e);
        e.type = SDL_KEYUP;
        Push(e);
    };
    auto read = [&]() {
        std::vector<uint8_t> scans;
        dev::KeyEvent keys[32];
        int32_t count = 0;
        EXPECT_EQ(dev::KeyboardRead(keyboard, keys, 32, &count), dev::Result::Ok);
        for (int32_t i = 0; i < count; ++i) scans.push_back(keys[i].scanCode);
        return scans;
    };
    struct Case {
        SDL_Scancode key;
        uint16_t modifiers;
        bool swallowed;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, KMOD_LCTRL, true}, {SDL_SCANCODE_ESCAPE, KMOD_RCTRL, true},
        {SDL_SCANCODE_TAB, KMOD_LALT, true},     {SDL_SCANCODE_ESCAPE, KMOD_RALT, true},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, false}, {SDL_SCANCODE_TAB, KMOD_NONE, false},
        {SDL_SCANCODE_TAB, KMOD_LCTRL, false},   {SDL_SCANCODE_A, KMOD_LALT, false},
    };
    for (const bool held : {true, false}) {
        dev::DesktopHoldSystemKeys(held);
        for (const Case& c : cases) {
            press(c.key, c.modifiers);
            const uint8_t scan = dev::DesktopScanCode(c.key);
            const std::vector<uint8_t> expected =
                held && c.swallowed ? std::vector<uint8_t>{} : std::vector<uint8_t>{scan, scan};
            EXPECT_EQ(read(), expected) << SDL_GetScancodeName(c.key) << " with " << c.modifiers << " held " << held;
        }
    }
    // A press swallowed while held takes its release with it, whatever comes between.
    dev::DesktopHoldSystemKeys(true);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.mod = KMOD_LCTRL;
    Push(e);
    e.type = SDL_KEYUP;
    e.key.keysym.mod = KMOD_NONE;   // Control let go first
    Push(e);
    EXPECT_EQ(read(), std::vector<uint8_t>{});
    dev::DesktopHoldSystemKeys(false);
    dev::KeyboardRelease(keyboard);
}

TEST_F(Desktop, AVirtualControllerIsAttachedWhenPluggedFedAndCentredWhenUnplugged)
{
    const int32_t before = dev::JoystickAttachedCount();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 6, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr) << SDL_GetError();
    dev::DesktopInputPump();
    ASSERT_EQ(dev::JoystickAttachedCount(), before + 1);

    dev::Joystick* joystick = dev::JoystickCreate(before);
    ASSERT_NE(joystick, nullptr);
    dev::JoyCaps caps{};
    ASSERT_EQ(dev::JoystickGetCaps(joystick, &caps), dev::Result::Ok);
    EXPECT_EQ(caps.axes, 3);
    EXPECT_EQ(caps.buttons, 6);
    EXPECT_EQ(caps.hats, 1);
    ASSERT_EQ(dev::JoystickAcquire(joystick), dev::Result::Ok);

    SDL_JoystickSetVirtualAxis(handle, 0, 32767);
    SDL_JoystickSetVirtualAxis(handle, 1, -32768);
    SDL_JoystickSetVirtualButton(handle, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_RIGHT);
    ASSERT_EQ(dev::JoystickPoll(joystick), dev::Result::Ok);   // the poll takes the new events first
    dev::JoyState state{};
    ASSERT_EQ(dev::JoystickRead(joystick, &state), dev::Result::Ok);
    EXPECT_EQ(state.axes[0], 65535);
    EXPECT_EQ(state.axes[1], 0);
    EXPECT_EQ(state.buttons[2], 0x80);
    EXPECT_EQ(state.hats[0], 9000u);

    SDL_JoystickClose(handle);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    ASSERT_EQ(dev::JoystickPoll(joystick), dev::Result::Ok);
    ASSERT_EQ(dev::JoystickRead(joystick, &state), dev::Result::Ok);
    EXPECT_EQ(state.axes[0], 32768) << "an unplugged controller drives nothing";
    EXPECT_EQ(state.buttons[2], 0);
    EXPECT_EQ(state.hats[0], dev::JOY_HAT_CENTRED);
    dev::JoystickRelease(joystick);
}

// The mix's clock runs 20 seconds ahead of the dummy device at once: the queue holds no more than
// its limit, the rest is counted as lost, and the device plays what was queued.
std::atomic<uint64_t> s_ClockMs{0};
uint64_t FakeClock() { return s_ClockMs.load(); }

TEST(LiveSound, AToneThroughTheDummyDeviceKeepsTheQueueBounded)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    s_ClockMs = 0;
    plat::SoundSetClock(FakeClock);
    plat::SoundSetOutput(plat::SoundSinkKind::Live);
    plat::SoundDevice* device = nullptr;
    ASSERT_EQ(plat::SoundCreateDevice(&device), plat::SOUND_OK);

    // One second of a 441 Hz tone, looped.
    plat::WaveFormat format;
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = 22050;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    format.avgBytesPerSec = 44100;
    plat::SoundBufferDesc desc;
    desc.flags = plat::SOUND_BUFFER_STATIC;
    desc.bytes = 44100;
    desc.format = &format;
    plat::SoundBuffer* tone = nullptr;
    ASSERT_EQ(plat::SoundCreateBuffer(device, desc, &tone), plat::SOUND_OK);
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    ASSERT_EQ(plat::SoundBufferLock(tone, 0, 44100, &first, &firstBytes, &second, &secondBytes, 0), plat::SOUND_OK);
    int16_t* samples = static_cast<int16_t*>(first);
    for (uint32_t i = 0; i < firstBytes / 2; ++i) {
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 441.0 * i / 22050.0));
    }
    ASSERT_EQ(plat::SoundBufferUnlock(tone, first, firstBytes, second, secondBytes), plat::SOUND_OK);
    ASSERT_EQ(plat::SoundBufferPlay(tone, plat::SOUND_PLAY_LOOPING), plat::SOUND_OK);

    const uint64_t limit = plat::SoundLiveQueueLimit(plat::SoundOutputFormat(device).samplesPerSec);
    for (int step = 0; step < 200; ++step) {
        s_ClockMs += 100;
        plat::SoundMixToClock(device);
        ASSERT_LE(plat::SoundLiveStats().queuedFrames, limit);
    }
    // The dummy device drains the queue in its own time.
    for (int waited = 0; waited < 5000 && plat::SoundLiveStats().playedFrames == 0; waited += 10) plat::Sleep(10);
    const plat::LiveSoundStats stats = plat::SoundLiveStats();
    EXPECT_LE(stats.maxQueuedFrames, limit);
    EXPECT_GT(stats.playedFrames, 0u);
    EXPECT_GE(stats.droppedFrames, 20u * 22050 - limit - stats.playedFrames);

    plat::SoundReleaseDevice(device);
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
    plat::SoundSetClock(nullptr);
}

// ---- The built-in message box -------------------------------------------------------------------

// The built-in box draws its text and its buttons itself: every line of the text shows (ink in its
// row), a line longer than the box's measure wraps, and each button lies below the text inside the
// box.
TEST(BuiltInBox, ItsPictureHoldsEveryLineAndTheButtonsBelowThem)
{
    plat::Surface picture;
    std::vector<plat::Rect> buttons;
    const std::string longLine(150, 'x');
    const std::vector<dev::BoxChoice> choices = {{6, "Yes"}, {7, "No"}};
    dev::DrawBuiltInMessageBox(picture, "Exit the game?\nsecond line\n" + longLine, choices, buttons);
    ASSERT_EQ(buttons.size(), 2u);
    const uint32_t face = plat::PixelOf(plat::GetSysColor(plat::COLOR_BTNFACE));
    // Rows holding text ink, counted in bands of one line.
    int32_t inkRows = 0;
    for (int32_t y = 0; y < buttons[0].top; ++y) {
        bool ink = false;
        for (int32_t x = 0; x < picture.width; ++x) ink = ink || picture.pixels[static_cast<size_t>(y * picture.width + x)] != face;
        inkRows += ink;
    }
    const int32_t lineHeight = plat::FontPixelHeight(nullptr);
    EXPECT_GE(inkRows, 5 * lineHeight / 2) << "two lines and the long one wrapped into three";
    EXPECT_LE(picture.width, dev::BOX_WRAP_CHARACTERS * plat::FontCharWidth(nullptr) + 64) << "the long line wraps";
    for (const plat::Rect& r : buttons) {
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, picture.width);
        EXPECT_LE(r.bottom, picture.height);
    }
    EXPECT_LE(buttons[0].right, buttons[1].left);
}

// Where the desktop cannot draw its own box (SDL's dummy video here, as an X server without the
// box's font), a message box is still shown, by the built-in one, and waits for its answer: a
// click beside the buttons answers nothing, Escape the last button, Return the first, a click on
// a button that button.
TEST(BuiltInBox, AMessageBoxTheDesktopCannotDrawIsShownAndWaitsForItsAnswer)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    auto key = [](SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        return e;
    };
    auto click = [](int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    };
    plat::Surface picture;
    std::vector<plat::Rect> buttons;
    dev::DrawBuiltInMessageBox(picture, "Exit the game?", {{6, "Yes"}, {7, "No"}}, buttons);
    ASSERT_EQ(buttons.size(), 2u);
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        int answer;
    } cases[] = {
        {"Escape after a click beside the buttons", {click(1, 1), key(SDLK_ESCAPE)}, static_cast<int>(plat::MbResult::No)},
        {"Return", {key(SDLK_RETURN)}, static_cast<int>(plat::MbResult::Yes)},
        {"a click on No", {click(buttons[1].left + 5, buttons[1].top + 5)}, static_cast<int>(plat::MbResult::No)},
    };
    for (const Case& c : cases) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event e : c.events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        EXPECT_EQ(dev::DesktopMessageBox(nullptr, "Exit the game?", "Ulmar 2", plat::MbButtons::YesNo,
                                         plat::MbIcon::Question),
                  c.answer)
            << c.what;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
