// menu_taps_test.cpp -- the menus take every tap at a low frame rate: at 15 frames a second, on a
// new game of the sample hub, a 10 ms Escape opens the pause page, and eight Down taps 0.2 s apart,
// each 10 ms long, move its cursor eight times, from the keyboard and from the pad alike. The walk
// into the game (title picture, title menu, "new game") takes one-frame taps on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/switches.h"
#include "datagen/input_files.h"
#include "datagen/sample.h"
#include "game/gamethread.h"
#include "input/input.h"
#include "menus/menus.h"
#include "player/player.h"
#include "player/views.h"
#include "render/renderdriver.h"
#include "soft_run.h"

namespace {

constexpr int32_t FPS = 15;
constexpr int32_t NULL_DRIVER = 0;
constexpr uint8_t ESCAPE_KEY = 0x01;
constexpr uint8_t DOWN_KEY = 0xD0;
constexpr uint16_t PAD_DOWN = 0x0400;
constexpr int32_t TAPS = 8;
constexpr int64_t TAP_MS = 10;
constexpr int64_t TAP_GAP_MS = 200;
constexpr int64_t IN_PLAY_MS = 5000;     // from "new game" until the hub plays
constexpr int64_t PAGE_OPEN_MS = 1500;   // the pause page fades in and grows before it takes taps
constexpr int64_t PAUSE_WITHIN_MS = 2000;

struct Taps {
    int64_t escapeMs = 0;
    int64_t keysMs = 0;
    int64_t padMs = 0;
    int64_t endMs = 0;
    int64_t pausedMs = -1;   // the first update that found the pause page open
    int32_t lastSelected = -1;
    int32_t keyMoves = 0;
    int32_t padMoves = 0;
    bool closed = false;     // the pause page closed again before the taps ended
};
Taps s_Taps;

// The pause page, on the global list or the player's view.
const MenuPage* PausePage(const PlayerRecord* p)
{
    const MenuPageList* lists[2] = {&g_MenuPages, p->view != nullptr ? &p->view->pages : nullptr};
    for (const MenuPageList* list : lists) {
        if (list == nullptr) continue;
        for (auto* page = static_cast<const MenuPage*>(list->header.head); page != nullptr; page = page->next)
            if (page->def == &g_PausePage) return page;
    }
    return nullptr;
}

// The pause page's cursor, seen on every gameplay update (two frames apart at most, while the taps
// come three frames apart).
void WatchPause(PlayerRecord* p)
{
    Taps& t = s_Taps;
    const int64_t now = GameTimeMs();
    if (now < t.escapeMs) return;
    const MenuPage* page = PausePage(p);
    if (page == nullptr) {
        t.closed = t.closed || (t.pausedMs >= 0 && now < t.endMs);
        return;
    }
    if (t.pausedMs < 0) t.pausedMs = now - t.escapeMs;
    if (t.lastSelected >= 0 && page->selected != t.lastSelected) {
        if (now >= t.padMs) {
            t.padMoves += 1;
        } else if (now >= t.keysMs) {
            t.keyMoves += 1;
        }
    }
    t.lastSelected = page->selected;
}

TEST(MenuTaps, AtFifteenFramesASecondEveryShortTapReachesThePausePage)
{
    // The sample hunt's walk into a new game, timed in game time.
    const std::string hunt = datagen::SampleHuntPadScript();
    const std::string walk = hunt.substr(0, hunt.find("# turned toward"));
    int64_t newGame = 0;
    for (size_t at = 0; at < walk.size();) {
        const size_t end = walk.find('\n', at);
        if (walk[at] >= '0' && walk[at] <= '9') newGame = std::stoll(walk.substr(at, end - at));
        at = end == std::string::npos ? walk.size() : end + 1;
    }
    Taps& t = s_Taps;
    t = Taps{};
    t.escapeMs = newGame + IN_PLAY_MS;
    t.keysMs = t.escapeMs + PAGE_OPEN_MS;
    t.padMs = t.keysMs + TAPS * TAP_GAP_MS + 500;
    t.endMs = t.padMs + TAPS * TAP_GAP_MS + 500;
    datagen::PadScriptWriter w;
    w.Comment("Escape for 10 ms; eight Down keys, then eight pad Downs, each 10 ms, 0.2 s apart");
    w.Key(static_cast<int32_t>(t.escapeMs), ESCAPE_KEY, true).Key(static_cast<int32_t>(t.escapeMs + TAP_MS), ESCAPE_KEY, false);
    for (int32_t i = 0; i < TAPS; ++i) {
        const int64_t at = t.keysMs + i * TAP_GAP_MS;
        w.Key(static_cast<int32_t>(at), DOWN_KEY, true).Key(static_cast<int32_t>(at + TAP_MS), DOWN_KEY, false);
    }
    for (int32_t i = 0; i < TAPS; ++i) {
        const int64_t at = t.padMs + i * TAP_GAP_MS;
        w.Pad(static_cast<int32_t>(at), PAD_DOWN, 0, 0).Pad(static_cast<int32_t>(at + TAP_MS), 0, 0, 0);
    }

    HubRun run("menutaps", datagen::BuildSampleDataImage(), NULL_DRIVER);
    const int32_t ms = 1000 / FPS;
    const int32_t driverMs = GetDriverVariable(DRIVER_VARIABLE_FRAME_MS);
    g_CommandLine.frameLimitOn = 1;
    g_CommandLine.frameLimitMs = ms;
    SetDriverVariable(DRIVER_VARIABLE_FRAME_MS, ms - 1);
    // The keyboard the taps are typed on.
    ASSERT_EQ(InitInput(nullptr, nullptr), 1);
    {
        LoadsAtOnce loads;
        run.Play(walk + w.Text(), static_cast<int32_t>(t.endMs / ms) + 100, WatchPause);
    }
    ShutdownInput();
    SetDriverVariable(DRIVER_VARIABLE_FRAME_MS, driverMs);

    std::printf("paused %lld ms after the Escape; %d moves from the keys, %d from the pad\n",
                static_cast<long long>(t.pausedMs), t.keyMoves, t.padMoves);
    ASSERT_GE(t.pausedMs, 0) << "a 10 ms Escape did not open the pause page";
    EXPECT_LE(t.pausedMs, PAUSE_WITHIN_MS);
    EXPECT_FALSE(t.closed) << "a tap closed the pause page";
    EXPECT_EQ(t.keyMoves, TAPS) << "Down keys of 10 ms were lost";
    EXPECT_EQ(t.padMoves, TAPS) << "pad Downs of 10 ms were lost";
}

} // namespace
