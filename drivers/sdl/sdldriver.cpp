// sdldriver.cpp -- Video_SDL: the software driver's frames shown in a desktop window. Drawing,
// textures and variables are Video_Soft's own operations; this driver adds a display thread that
// owns the window (SDL wants its video calls on one thread), scales each shown frame to the
// window with the 4:3 aspect kept, and pumps the desktop's events so that the input devices can
// take them from SDL's queue.
//
// Environment, read when the driver is initialised:
//   VIDEO_SDL_FULLSCREEN  1: the window covers the desktop (also chosen in the settings dialog)
//   VIDEO_SDL_VSYNC       0: presents without waiting for the vertical blank (default 1)
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/sdl/sdldriver.h"
#include "drivers/soft/softdriver.h"
#include "drivers/soft/softraster.h"

namespace {

using Clock = std::chrono::steady_clock;

// "1" while this driver's display thread pumps the desktop's events. The program sets the second
// hint to "1" while a window of its own is up (its launcher over the game): it then pumps the
// events on its own thread, and this thread stops pumping and says so by the first hint (SDL
// wants one pumping thread: two would take each other's window replies).
constexpr const char* DISPLAY_THREAD_PUMPS_HINT = "ULMAR2_DISPLAY_THREAD_PUMPS";
constexpr const char* PROGRAM_PUMPS_HINT = "ULMAR2_PROGRAM_PUMPS";
// "1" while the program asks for the desktop's system keys (the player switched them off in its
// setup): the window then takes what the desktop lets a window grab of the keyboard while it has
// the focus.
constexpr const char* HOLD_SYSTEM_KEYS_HINT = "ULMAR2_HOLD_SYSTEM_KEYS";
// "1" once the program has seen the desktop's display go away: the window is left as it is (SDL
// would wait for ever for the dead server to answer its removal), frames handed over are dropped,
// and the thread only waits to be stopped.
constexpr const char* DISPLAY_LOST_HINT = "ULMAR2_DISPLAY_LOST";

struct SdlDisplay {
    std::thread thread;
    std::mutex lock;                  // the fields below, between the game and display threads
    std::condition_variable changed;
    std::vector<uint32_t> frame = std::vector<uint32_t>(SOFT_PIXELS);
    bool frameWaiting = false;        // a frame handed over and not yet shown
    bool ready = false;               // the window is up (or failed: see failed)
    bool failed = false;
    bool stop = false;
    int32_t width = 640;
    int32_t height = 480;
    bool fullscreen = false;
    bool vsync = true;
    bool vsyncActive = false;
    uint32_t minFrameMs = SDL_MIN_FRAME_MS;
    uint32_t shown = 0;
    Clock::time_point lastFrame{};
    bool timing = false;
    std::atomic<bool> holdSystemKeys{false};   // from the program's hint, read by the display thread
    std::atomic<bool> displayLost{false};      // likewise
};

SdlDisplay s_Display;

// Runs on the thread that sets the hint: the display thread reads only the flag.
void SDLCALL HoldSystemKeysChanged(void*, const char*, const char*, const char* value)
{
    s_Display.holdSystemKeys.store(value != nullptr && value[0] == '1');
}

void SDLCALL DisplayLostChanged(void*, const char*, const char*, const char* value)
{
    if (value != nullptr && value[0] == '1') s_Display.displayLost.store(true);
}

// What the game's window takes of the desktop while the player plays in it: the screen saver is
// held off while the window has the focus and shows the game (no window of the program over it),
// and the system keys are taken then as well when the program asks for them. Focus lost, both are
// let go.
struct DesktopHold {
    bool screenSaverHeld = false;
    bool keysTaken = false;

    void Apply(SDL_Window* window, bool playing)
    {
        if (playing != screenSaverHeld) {
            if (playing) SDL_DisableScreenSaver();
            else SDL_EnableScreenSaver();
            screenSaverHeld = playing;
        }
        const bool keys = playing && s_Display.holdSystemKeys.load();
        if (keys != keysTaken) {
            SDL_SetWindowKeyboardGrab(window, keys ? SDL_TRUE : SDL_FALSE);
            keysTaken = keys;
            printf("Video_SDL: system keys %s\n", keys ? "taken" : "given back");
            fflush(stdout);
        }
    }
};

bool EnvFlag(const char* name, bool fallback)
{
    const char* v = getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return strcmp(v, "0") != 0;
}

// Called by the software driver while it holds its lock: only a copy is made here.
void TakeFrame(const uint32_t* image, void*)
{
    std::lock_guard<std::mutex> hold(s_Display.lock);
    memcpy(s_Display.frame.data(), image, sizeof(uint32_t) * SOFT_PIXELS);
    s_Display.frameWaiting = true;
    s_Display.changed.notify_all();
}

// The largest 4:3 rectangle centred in the output.
SDL_Rect AspectRect(int32_t outWidth, int32_t outHeight)
{
    SDL_Rect r;
    if (static_cast<int64_t>(outWidth) * SOFT_HEIGHT > static_cast<int64_t>(outHeight) * SOFT_WIDTH) {
        r.h = outHeight;
        r.w = static_cast<int>(static_cast<int64_t>(outHeight) * SOFT_WIDTH / SOFT_HEIGHT);
    } else {
        r.w = outWidth;
        r.h = static_cast<int>(static_cast<int64_t>(outWidth) * SOFT_HEIGHT / SOFT_WIDTH);
    }
    r.x = (outWidth - r.w) / 2;
    r.y = (outHeight - r.h) / 2;
    return r;
}

void FailStart(const char* what)
{
    fprintf(stderr, "Video_SDL: %s: %s\n", what, SDL_GetError());
    std::lock_guard<std::mutex> hold(s_Display.lock);
    s_Display.failed = true;
    s_Display.ready = true;
    s_Display.changed.notify_all();
}

// Whether SDL's video driver shows its windows: SDL falls to its off-screen or dummy driver when no
// display answers, and their windows are no desktop windows unless SDL_VIDEODRIVER asked for them.
bool ShowsWindows()
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (asked != nullptr && *asked != '\0') return driver != nullptr;
    return driver != nullptr && SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0 &&
           SDL_strcasecmp(driver, "evdev") != 0;
}

// The program's desktop session holds SDL's video service from its display check to its end: the
// window is made on it, and this thread neither starts nor stops it (a display server that starts
// over when its last client leaves drops a connection made again at once). A program without a
// session (it runs headless and chose this driver) has the thread start the service and stop it at
// the end; the program waits for the thread meanwhile, so no two threads start or stop one of
// SDL's services at once.
void DisplayThread()
{
    if (SDL_GetHintBoolean(DISPLAY_LOST_HINT, SDL_FALSE) == SDL_TRUE) {
        SDL_SetError("the display went away");
        FailStart("no display");
        return;
    }
    const bool ownVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (ownVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        FailStart("no display");
        return;
    }
    if (!ShowsWindows()) {
        SDL_SetError("no display answers (SDL's \"%s\" driver shows no window)", SDL_GetCurrentVideoDriver());
        FailStart("no display");
        if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    Uint32 windowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    if (s_Display.fullscreen) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(SDL_DRIVER_WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          s_Display.width, s_Display.height, windowFlags);
    if (window == nullptr) {
        FailStart("can't open a window");
        if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, s_Display.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer == nullptr ? nullptr
                                               : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                                                   SDL_TEXTUREACCESS_STREAMING, SOFT_WIDTH, SOFT_HEIGHT);
    if (texture == nullptr) {
        FailStart("can't draw in the window");
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    {
        std::lock_guard<std::mutex> hold(s_Display.lock);
        s_Display.vsyncActive = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        // A frame is never shorter than the display's refresh: a vertical sync that does not
        // really wait (a virtual display) must not let the game spin.
        SDL_DisplayMode mode{};
        if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
            s_Display.minFrameMs = std::clamp<uint32_t>(1000u / static_cast<uint32_t>(mode.refresh_rate), 4u, SDL_MIN_FRAME_MS);
        }
        s_Display.ready = true;
        s_Display.changed.notify_all();
    }
    printf("Video_SDL: %dx%d %s window, renderer %s%s\n", s_Display.width, s_Display.height,
           s_Display.fullscreen ? "full-screen" : "desktop", info.name ? info.name : "?",
           s_Display.vsyncActive ? ", vertical sync" : "");
    fflush(stdout);

    std::vector<uint32_t> pixels(SOFT_PIXELS);
    bool relative = false;
    bool pumping = false;
    SDL_AddHintCallback(HOLD_SYSTEM_KEYS_HINT, HoldSystemKeysChanged, nullptr);
    SDL_AddHintCallback(DISPLAY_LOST_HINT, DisplayLostChanged, nullptr);
    // The video service holds the screen saver off from its start; the window lets it go until it
    // has the focus.
    DesktopHold desktop{.screenSaverHeld = true};
    for (;;) {
        bool draw = false;
        {
            std::unique_lock<std::mutex> hold(s_Display.lock);
            s_Display.changed.wait_for(hold, std::chrono::milliseconds(5),
                                       [] { return s_Display.stop || s_Display.frameWaiting; });
            if (s_Display.stop) break;
            if (s_Display.frameWaiting) {
                pixels.swap(s_Display.frame);
                s_Display.frameWaiting = false;
                s_Display.changed.notify_all();
                draw = true;
            }
        }
        if (s_Display.displayLost.load()) continue;
        // Events stay in SDL's queue for the input devices; pumping them belongs to this thread
        // unless the program's own window is up.
        const bool programPumps = SDL_GetHintBoolean(PROGRAM_PUMPS_HINT, SDL_FALSE) == SDL_TRUE;
        if (programPumps == pumping) {
            pumping = !programPumps;
            SDL_SetHint(DISPLAY_THREAD_PUMPS_HINT, pumping ? "1" : "0");
            // The program's own window (the launcher over the game) has gone, or the game has just
            // begun: the game's window comes to the front and takes the keyboard, as the window
            // under a closed dialog does.
            if (pumping) {
                SDL_RaiseWindow(window);
                SDL_SetWindowInputFocus(window);
            }
        }
        if (pumping) SDL_PumpEvents();
        // The mouse is the game's while its window has the focus and no window of the program is
        // over it.
        const bool focused = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0 && !programPumps;
        if (focused != relative) {
            SDL_SetRelativeMouseMode(focused ? SDL_TRUE : SDL_FALSE);
            relative = focused;
        }
        desktop.Apply(window, focused);
        if (!draw) continue;
        SDL_UpdateTexture(texture, nullptr, pixels.data(), SOFT_WIDTH * 4);
        int outWidth = 0, outHeight = 0;
        SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight);
        const SDL_Rect target = AspectRect(outWidth, outHeight);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &target);
        SDL_RenderPresent(renderer);
        {
            std::lock_guard<std::mutex> hold(s_Display.lock);
            s_Display.shown += 1;
            s_Display.changed.notify_all();
        }
    }
    SDL_SetHint(DISPLAY_THREAD_PUMPS_HINT, "0");
    SDL_DelHintCallback(HOLD_SYSTEM_KEYS_HINT, HoldSystemKeysChanged, nullptr);
    SDL_DelHintCallback(DISPLAY_LOST_HINT, DisplayLostChanged, nullptr);
    if (s_Display.displayLost.load()) {
        printf("Video_SDL: the display went away; its window is left as it is\n");
        fflush(stdout);
        return;
    }
    SDL_SetRelativeMouseMode(SDL_FALSE);
    desktop.Apply(window, false);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void StopDisplay()
{
    {
        std::lock_guard<std::mutex> hold(s_Display.lock);
        s_Display.stop = true;
        s_Display.changed.notify_all();
    }
    if (s_Display.thread.joinable()) s_Display.thread.join();
    std::lock_guard<std::mutex> hold(s_Display.lock);
    s_Display.stop = false;
    s_Display.ready = false;
    s_Display.failed = false;
    s_Display.frameWaiting = false;
    s_Display.timing = false;
}

} // namespace

int32_t SdlGetDriverInfo(plat::Window*, RenderDriverRecord* records, const char*, int32_t freeRecords)
{
    return SoftOfferDriverRecord(records, freeRecords, "Video_SDL", "Desktop window (SDL)", SDL_SORT_KEY);
}

int32_t SdlInitializeDriver(plat::Window* w, const void* data, int32_t width, int32_t height, int32_t* word,
                            int32_t* flag)
{
    StopDisplay();
    int32_t softFlag = 0;
    SoftInitializeDriver(w, data, width, height, word, &softFlag);
    {
        std::lock_guard<std::mutex> hold(s_Display.lock);
        s_Display.width = width >= 320 && width <= 7680 ? width : 640;
        s_Display.height = height >= 240 && height <= 4320 ? height : 480;
        s_Display.fullscreen = SdlFullScreenChosen() || EnvFlag("VIDEO_SDL_FULLSCREEN", false);
        s_Display.vsync = EnvFlag("VIDEO_SDL_VSYNC", true);
    }
    s_Display.thread = std::thread(DisplayThread);
    {
        std::unique_lock<std::mutex> hold(s_Display.lock);
        s_Display.changed.wait(hold, [] { return s_Display.ready; });
        if (s_Display.failed) {
            hold.unlock();
            StopDisplay();
            return 0;
        }
    }
    SoftSetPresenter(TakeFrame, nullptr);
    if (flag) *flag = 1;
    return 1;
}

// The previous frame is shown before the next is built (one frame in flight), and at least one
// refresh of the display passes between frames (SDL_MIN_FRAME_MS at most), so the game does not
// spin. A frame also lasts the game's frame time, frameMs (the time the game steps its world by,
// never below its floor): a display faster than that would otherwise run the game faster than
// real time (a turn key tapped for 20 ms turning the view as far as a long press). The game counts
// a frame one millisecond longer than the time answered (a truncated count), so the wait is one
// less. Answers the real time since the previous call.
uint32_t SdlWaitAndGetFrameMSTime(uint32_t frameMs)
{
    Clock::time_point now;
    {
        std::unique_lock<std::mutex> hold(s_Display.lock);
        s_Display.changed.wait_for(hold, std::chrono::milliseconds(SDL_MAX_FRAME_MS),
                                   [] { return !s_Display.frameWaiting || s_Display.stop || !s_Display.ready; });
        now = Clock::now();
        if (!s_Display.timing) {
            s_Display.timing = true;
            s_Display.lastFrame = now;
            return SOFT_FRAME_MS;
        }
        const uint32_t gameMs = std::min(frameMs > 0 ? frameMs - 1 : 0u, SDL_MAX_FRAME_MS);
        const auto least = s_Display.lastFrame + std::chrono::milliseconds(std::max(s_Display.minFrameMs, gameMs));
        if (now < least) {
            hold.unlock();
            std::this_thread::sleep_until(least);
            hold.lock();
            now = Clock::now();
        }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - s_Display.lastFrame).count();
    s_Display.lastFrame = now;
    return static_cast<uint32_t>(std::clamp<int64_t>(elapsed, 1, SDL_MAX_FRAME_MS));
}

void SdlShutdownDriver(void)
{
    SoftSetPresenter(nullptr, nullptr);
    StopDisplay();
    printf("Video_SDL: %u frames shown\n", s_Display.shown);
    SoftShutdownDriver();
}

namespace {
std::atomic<bool> s_FullScreenChosen{false};
}

bool SdlFullScreenChosen() { return s_FullScreenChosen.load(); }

// A choice between a desktop window and the full screen, asked in a message box; kept for the
// next initialisation. 1 when a choice was made, 0 when cancelled or when no box can be shown.
int32_t SdlDoSettingsDialog(void*, plat::Window*, const void*, int32_t)
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
        {0, 2, "Full screen"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Window"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, nullptr, "Video_SDL settings",
                                    "Show the game in a window or on the full screen?", 3, buttons, nullptr};
    int choice = 0;
    if (SDL_ShowMessageBox(&box, &choice) != 0 || choice == 0) return 0;
    s_FullScreenChosen = choice == 2;
    return 1;
}

