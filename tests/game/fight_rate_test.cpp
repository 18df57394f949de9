// fight_rate_test.cpp -- the fight at the start of a new game on the sample hub is the same at 15,
// 30 and 60 frames a second: one pad script timed in game time plays it at each rate through the
// game thread (the null driver reporting the rate's frame time, as -MaxFramerate makes a headless
// run do). A player who stands at the start is not struck for thirty seconds; an arrow drawn half a
// second and loosed at the hub's running creature strikes it in full, from afar and close by; the
// tusk wounds it at each swing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/actors.h"
#include "base/switches.h"
#include "datagen/input_files.h"
#include "datagen/sample.h"
#include "game/gamethread.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "render/renderdriver.h"
#include "soft_run.h"
#include "world/objects.h"
#include "world/worldstate.h"

namespace {

constexpr int32_t RUNNER_TYPE = 102;
constexpr int32_t DELAYED_WAKE_STATE = 1;
constexpr int32_t CREATURE_WAKE_STATE = 2;
constexpr int32_t BLOW_STATE = 14;
constexpr int32_t COMBO_STATE = 19;
constexpr int32_t NULL_DRIVER = 0;   // the runs draw nothing
constexpr uint16_t PAD_FIRE = 0x2000;
constexpr uint16_t PAD_WEAPON_UP = 0x8000;
constexpr uint16_t PAD_WEAPON_DOWN = 0x4000;

ActorRecord* Runner()
{
    for (int32_t i = 0; i < g_WorldState.actorCount; ++i)
        if (g_WorldState.levelActors[i].typeId == RUNNER_TYPE) return &g_WorldState.levelActors[i];
    return nullptr;
}

// The sample hunt's walk into a new game, timed in game time (up to its "turned toward" note).
std::string NewGameInGameTime()
{
    const std::string hunt = datagen::SampleHuntPadScript();
    const size_t end = hunt.find("# turned toward");
    return end == std::string::npos ? std::string() : hunt.substr(0, end);
}

// The time of a script's last timed line.
int64_t LastLineMs(const std::string& script)
{
    int64_t last = 0;
    size_t at = 0;
    while (at < script.size()) {
        const size_t end = script.find('\n', at);
        const std::string line = script.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') last = std::stoll(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return last;
}

// Runs the game thread at fps frames a second (-MaxFramerate, the driver reporting the limit's
// frame time) for the game time given, the hook called after each gameplay update.
void PlayAt(int32_t fps, const std::string& script, int64_t gameMs, HubRun::Hook hook)
{
    HubRun run("fight" + std::to_string(fps), datagen::BuildSampleDataImage(), NULL_DRIVER);
    const int32_t ms = 1000 / fps;
    const int32_t driverMs = GetDriverVariable(DRIVER_VARIABLE_FRAME_MS);
    g_CommandLine.frameLimitOn = 1;
    g_CommandLine.frameLimitMs = ms;
    SetDriverVariable(DRIVER_VARIABLE_FRAME_MS, ms - 1);
    {
        // Blocks load in the pass that asks, so a level takes the same game time at any rate.
        LoadsAtOnce loads;
        run.Play(script, static_cast<int32_t>(gameMs / ms) + 200, hook);
    }
    SetDriverVariable(DRIVER_VARIABLE_FRAME_MS, driverMs);
}

// ---- The plan: stand, the bow from afar and close by, the tusk --------------------------------------
// After the stand, the bow is raised and drawn half a second three times from afar and three times
// close by, then the tusk is taken and swung three times in reach. The creature is held where it
// stands (kept in a state that stands still) and given health enough to take every blow, so each
// wound can be told; the player is kept from harm and his crosshair on the creature.
constexpr int64_t HUB_SETTLE_MS = 3000;   // from "new game" until the hub plays
constexpr int64_t STAND_MS = 30000;
constexpr int32_t ARROWS_EACH = 3;
constexpr int64_t DRAW_MS = 500;
constexpr int64_t SHOT_GAP_MS = 2000;
constexpr int64_t WEAPON_STEP_MS = 680;
constexpr int64_t TAP_MS = 68;
constexpr int64_t SWING_HOLD_MS = 340;
constexpr int32_t TUSK_SWINGS = 3;
constexpr int32_t HELD_HEALTH = 1 << 24;
// An arrow's blow: 20 points, struck in full on the part it meets.
constexpr int32_t ARROW_BLOW = 20 * 256;

struct FightPlan {
    int64_t newGameMs = 0;
    int64_t bowMs = 0;      // the bow chosen
    int64_t farMs = 0;      // the first arrow drawn from afar
    int64_t nearMs = 0;     // the first arrow drawn close by
    int64_t tuskMs = 0;     // the tusk chosen
    int64_t swingMs = 0;    // its first swing
    int64_t farSwingMs = 0; // its first swing from where the creature's blow reaches the player
    int64_t endMs = 0;
};
FightPlan s_Plan;

void Tap(datagen::PadScriptWriter& w, int64_t at, uint16_t buttons, int64_t hold)
{
    w.Pad(static_cast<int32_t>(at), buttons, 0, 0).Pad(static_cast<int32_t>(at + hold), 0, 0, 0);
}

std::string FightScript()
{
    const std::string walk = NewGameInGameTime();
    FightPlan& f = s_Plan;
    f.newGameMs = LastLineMs(walk);
    f.bowMs = f.newGameMs + HUB_SETTLE_MS + STAND_MS;
    f.farMs = f.bowMs + 2 * SHOT_GAP_MS;
    f.nearMs = f.farMs + ARROWS_EACH * SHOT_GAP_MS;
    f.tuskMs = f.nearMs + ARROWS_EACH * SHOT_GAP_MS;
    f.swingMs = f.tuskMs + SHOT_GAP_MS;
    f.farSwingMs = f.swingMs + TUSK_SWINGS * SHOT_GAP_MS;
    f.endMs = f.farSwingMs + TUSK_SWINGS * SHOT_GAP_MS;
    datagen::PadScriptWriter w;
    w.Comment("the bow: two steps up the weapons");
    for (int32_t i = 0; i < 2; ++i) Tap(w, f.bowMs + i * WEAPON_STEP_MS, PAD_WEAPON_UP, TAP_MS);
    w.Comment("drawn half a second and loosed, three times from afar, three times close by");
    for (int32_t i = 0; i < 2 * ARROWS_EACH; ++i) Tap(w, f.farMs + i * SHOT_GAP_MS, PAD_FIRE, DRAW_MS);
    w.Comment("the tusk: two steps down the weapons; swung three times against it, three from its blow's reach");
    for (int32_t i = 0; i < 2; ++i) Tap(w, f.tuskMs + i * WEAPON_STEP_MS, PAD_WEAPON_DOWN, TAP_MS);
    for (int32_t i = 0; i < 2 * TUSK_SWINGS; ++i) Tap(w, f.swingMs + i * SHOT_GAP_MS, PAD_FIRE, SWING_HOLD_MS);
    return walk + w.Text();
}

// ---- What the gameplay updates saw --------------------------------------------------------------------
struct Wound {
    int64_t ms;
    int32_t amount;
};
struct Fight {
    int64_t standMs = -1;     // the creature woke in the new game's hub
    int64_t stoodMs = -1;     // how long the stand was watched
    int64_t firstBlowMs = -1;
    int64_t firstHurtMs = -1;
    int32_t startHealth = 0;
    bool awake = false;
    float home[3] = {};
    bool held = false;
    int32_t lastHealth = 0;
    std::vector<Wound> wounds;
    int32_t bowUpdates = 0;   // updates with the bow in hand while it is drawn
    int32_t tuskUpdates = 0;  // updates with the tusk in hand while it is swung
};
Fight s_Fight;

// Where the player stands for each part, east of the creature (its middle to his): afar, close by,
// against it, and where its blow strikes a player who steps up to it (some 130 units: a player
// who comes on to strike it with the tusk gets no nearer before its blows knock him back).
constexpr float FAR_AWAY = 150.0f;
constexpr float CLOSE_BY = 90.0f;
constexpr float IN_REACH = 62.0f;
constexpr float AT_ITS_BLOW = 130.0f;

// The stand: turned toward the creature, as a new player looks at what stands before him.
void WatchStand(PlayerRecord* p, ActorRecord* runner, int64_t now)
{
    Fight& f = s_Fight;
    const float* at = p->body.header.position;
    const float* r = runner->header.position;
    if (f.standMs < 0) {
        if (now < s_Plan.newGameMs || runner->ai.State > CREATURE_WAKE_STATE) return;
        f.standMs = now;
        f.startHealth = p->health;
    }
    const int64_t t = now - f.standMs;
    f.stoodMs = t;
    if (f.firstBlowMs < 0 && (runner->ai.State == BLOW_STATE || runner->ai.State == COMBO_STATE)) f.firstBlowMs = t;
    if (f.firstHurtMs < 0 && p->health < f.startHealth) f.firstHurtMs = t;
    f.awake = f.awake || runner->ai.State > CREATURE_WAKE_STATE;
    p->body.yaw = std::atan2(-(r[0] - at[0]), -(r[2] - at[2]));
}

void FightWatch(PlayerRecord* p)
{
    ActorRecord* runner = Runner();
    if (runner == nullptr) return;
    Fight& f = s_Fight;
    const FightPlan& plan = s_Plan;
    const int64_t now = GameTimeMs();
    if (now < plan.bowMs) {
        WatchStand(p, runner, now);
        return;
    }
    float* r = runner->header.position;
    if (!f.held) {
        f.held = true;
        std::memcpy(f.home, r, sizeof f.home);
        runner->ai.Health = HELD_HEALTH;
        f.lastHealth = HELD_HEALTH;
    }
    // Held in its delayed wake (a state that stands still) until the fight ends, whatever the
    // hits make it do, so every shot meets it where it stood.
    if (runner->ai.State != DELAYED_WAKE_STATE) ActorSetState(runner, &runner->ai, DELAYED_WAKE_STATE);
    runner->ai.StateTimer = 1e6f;
    std::memcpy(r, f.home, sizeof f.home);
    runner->velocity[0] = runner->velocity[1] = runner->velocity[2] = 0.0f;
    if (runner->ai.Health < f.lastHealth) f.wounds.push_back({now, f.lastHealth - runner->ai.Health});
    f.lastHealth = runner->ai.Health;
    if (p->currentWeapon == WEAPON_BOW && now >= plan.farMs && now < plan.tuskMs) f.bowUpdates += 1;
    if (p->currentWeapon == WEAPON_TUSK && now >= plan.swingMs) f.tuskUpdates += 1;
    p->invulnerable = 100.0f;
    p->health = std::max(p->health, 100 * 256);
    const float away = now < plan.nearMs      ? FAR_AWAY
                       : now < plan.tuskMs     ? CLOSE_BY
                       : now < plan.farSwingMs ? IN_REACH
                                               : AT_ITS_BLOW;
    float* at = p->body.header.position;
    at[0] = f.home[0] + away;
    at[2] = f.home[2];
    p->body.velocity[0] = p->body.velocity[2] = 0.0f;
    p->body.yaw = std::atan2(-(r[0] - at[0]), -(r[2] - at[2]));
    // And turned to face him, so every rate's arrows meet the same figure (how far it turned while
    // it watched the stand depends on when its turns to choose came).
    runner->yaw = std::atan2(-(at[0] - r[0]), -(at[2] - r[2]));
    if (p->view != nullptr) {
        // The middle of the creature's drawn box, raised for the arrow's drop on the way (a
        // half-drawn arrow flies some 16 units a tick and drops some 0.4 units in the square of
        // its flight's ticks), as a player leads a shot from afar.
        const float* eye = p->view->cameraPosition;
        const float flight = std::hypot(r[0] - eye[0], r[2] - eye[2]) / 16.0f;
        const float aim = 0.5f * (runner->viewBox[1] + runner->viewBox[4]) + 0.4f * flight * flight;
        p->lookPitch = std::atan2(aim - eye[1], std::hypot(r[0] - eye[0], r[2] - eye[2]));
    }
}

// The strongest wound of each of count blows a gap apart from the first, in game time: the blow
// itself (a strike also sends its impact's second damage event, which falls off with the distance
// from the point struck to the creature's middle).
std::vector<int32_t> BlowsFrom(int64_t first, int32_t count)
{
    std::vector<int32_t> blows(static_cast<size_t>(count), 0);
    for (const Wound& w : s_Fight.wounds) {
        const int64_t i = (w.ms - first) / SHOT_GAP_MS;
        if (w.ms >= first && i < count) blows[static_cast<size_t>(i)] = std::max(blows[static_cast<size_t>(i)], w.amount);
    }
    return blows;
}

std::string Listed(const std::vector<int32_t>& v)
{
    std::string text;
    for (const int32_t x : v) text += " " + std::to_string(x);
    return text;
}

class FightAtRate : public testing::TestWithParam<int32_t> {};

TEST_P(FightAtRate, StandThenArrowsFromAfarAndCloseByThenTheTusk)
{
    const std::string script = FightScript();
    s_Fight = Fight{};
    PlayAt(GetParam(), script, s_Plan.endMs + 500, FightWatch);
    const Fight& f = s_Fight;
    const FightPlan& plan = s_Plan;
    const std::vector<int32_t> far = BlowsFrom(plan.farMs, ARROWS_EACH);
    const std::vector<int32_t> near = BlowsFrom(plan.nearMs, ARROWS_EACH);
    const std::vector<int32_t> tusk = BlowsFrom(plan.swingMs, TUSK_SWINGS);
    const std::vector<int32_t> tuskFar = BlowsFrom(plan.farSwingMs, TUSK_SWINGS);
    std::printf("%d fps: stood %lld ms, first blow at %lld, first harm at %lld; arrows afar%s, close by%s; tusk%s, from its blow's reach%s\n",
                GetParam(), static_cast<long long>(f.stoodMs), static_cast<long long>(f.firstBlowMs),
                static_cast<long long>(f.firstHurtMs), Listed(far).c_str(), Listed(near).c_str(), Listed(tusk).c_str(),
                Listed(tuskFar).c_str());

    ASSERT_GE(f.standMs, 0) << "the new game's hub never played with its creature";
    EXPECT_GE(f.stoodMs, STAND_MS - HUB_SETTLE_MS) << "the stand ended early";
    EXPECT_TRUE(f.awake) << "the creature woke and watches the player";
    EXPECT_EQ(f.firstBlowMs, -1) << "the creature struck at a player standing at the start";
    EXPECT_EQ(f.firstHurtMs, -1) << "something hurt a player standing at the start";

    EXPECT_GT(f.bowUpdates, 0) << "the bow was not in hand";
    for (const std::vector<int32_t>* blows : {&far, &near}) {
        for (const int32_t b : *blows) {
            EXPECT_GE(b, ARROW_BLOW * 9 / 10) << "an arrow did not strike in full (" << Listed(*blows) << ")";
            EXPECT_LE(b, ARROW_BLOW * 11 / 10) << Listed(*blows);
        }
    }
    EXPECT_GT(f.tuskUpdates, 0) << "the tusk was not in hand";
    for (const int32_t b : tusk) EXPECT_GT(b, 0) << "a swing of the tusk did not wound (" << Listed(tusk) << ")";
    // The swings land alike.
    const auto [least, most] = std::minmax_element(tusk.begin(), tusk.end());
    EXPECT_LE(*most - *least, *most / 10) << Listed(tusk);
    // A player who steps up to it strikes it before its blows reach him.
    for (const int32_t b : tuskFar)
        EXPECT_GT(b, 0) << "a swing of the tusk from where its blow reaches did not wound (" << Listed(tuskFar) << ")";
}

INSTANTIATE_TEST_SUITE_P(Rates, FightAtRate, testing::Values(15, 30, 60),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "fps";
                         });

} // namespace
