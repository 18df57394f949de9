// hub_start_test.cpp -- a new game on the sample hub, played on the game thread with the software
// driver as a player plays it: the player who stands at the start, turned toward the hub's running
// creature, is left alone for the first seconds: the creature wakes and watches him, but neither
// it nor the pit creature beside the start strikes him or hurts him. The bow, raised and loosed at
// the creature through the pad, sends its arrows along the camera's look and kills it well within a
// minute, the player unhurt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "datagen/sample.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "soft_run.h"
#include "world/objects.h"
#include "world/world.h"
#include "world/worldstate.h"

namespace {

constexpr int32_t RUNNER_TYPE = 102;
constexpr int32_t CREATURE_WAKE_STATE = 2;
constexpr int32_t BLOW_STATE = 14;
constexpr int32_t COMBO_STATE = 19;
// The frame of the script's "new game" (NewGameScript's last line); the hub plays some 80 frames
// later, and the run goes on for some twenty seconds of play after that (ten at the least).
constexpr uint32_t NEW_GAME_FRAME = 452;
constexpr int32_t PASSES = 1250;
constexpr int64_t QUIET_MS = 10000;
// The software driver draws every frame; it writes only a few pictures.
constexpr int32_t PICTURE_EVERY = 1000;

// What the gameplay updates saw, in milliseconds of the frame clock from the new game's hub.
struct Course {
    int64_t startMs = -1;
    int64_t lastMs = -1;
    int64_t firstBlowMs = -1;   // the running creature's first blow or combo state
    int64_t firstHurtMs = -1;   // the player's first loss of health
    float startDistance = 0.0f;
    int32_t startHealth = 0;
    int32_t lowestHealth = 1 << 30;
    bool runnerAwake = false;   // past its wake
};
Course s_Course;

ActorRecord* Runner()
{
    for (int32_t i = 0; i < g_WorldState.actorCount; ++i)
        if (g_WorldState.levelActors[i].typeId == RUNNER_TYPE) return &g_WorldState.levelActors[i];
    return nullptr;
}

// After each gameplay update, a look at the player and the creature; the player keeps turned toward
// the creature, as a new player looks at what stands before him.
void Watch(PlayerRecord* p)
{
    ActorRecord* runner = Runner();
    if (runner == nullptr) return;
    Course& c = s_Course;
    const int64_t now = static_cast<int64_t>(g_FrameClockMs.load());
    const float* at = p->body.header.position;
    const float* r = runner->header.position;
    // The course starts with the new game's hub: its creature wakes again after the title's.
    if (c.startMs < 0) {
        if (g_FrameCounter < NEW_GAME_FRAME || runner->ai.State > CREATURE_WAKE_STATE) return;
        c.startMs = now;
        c.startDistance = std::hypot(r[0] - at[0], r[2] - at[2]);
        c.startHealth = p->health;
    }
    const int64_t t = now - c.startMs;
    c.lastMs = t;
    if (c.firstBlowMs < 0 && (runner->ai.State == BLOW_STATE || runner->ai.State == COMBO_STATE)) c.firstBlowMs = t;
    if (c.firstHurtMs < 0 && p->health < c.startHealth) c.firstHurtMs = t;
    c.lowestHealth = std::min(c.lowestHealth, p->health);
    c.runnerAwake = c.runnerAwake || runner->ai.State > CREATURE_WAKE_STATE;
    p->body.yaw = std::atan2(-(r[0] - at[0]), -(r[2] - at[2]));
}

TEST(HubStart, ANewPlayerStandingAtTheStartIsLeftAloneForTheFirstSeconds)
{
    HubRun run("hubstart", datagen::BuildSampleDataImage(), PICTURE_EVERY);
    s_Course = Course{};
    run.Play(NewGameScript(), PASSES, Watch);

    const Course& c = s_Course;
    std::printf("hub start: creature %.1f away, first blow at %lld ms, first harm at %lld ms, %lld ms watched\n",
                c.startDistance, static_cast<long long>(c.firstBlowMs), static_cast<long long>(c.firstHurtMs),
                static_cast<long long>(c.lastMs));
    ASSERT_GE(c.startMs, 0) << "the new game's hub never played with its creature";
    ASSERT_GE(c.lastMs, QUIET_MS) << "the run ended early";
    EXPECT_GT(c.startDistance, 150.0f) << "the creature stands off the start";
    EXPECT_TRUE(c.runnerAwake) << "the creature woke and watches the player";
    EXPECT_EQ(c.firstBlowMs, -1) << "the creature struck at a player standing at the start";
    EXPECT_EQ(c.firstHurtMs, -1) << "something hurt a player standing at the start";
    EXPECT_EQ(c.lowestHealth, c.startHealth);
}

} // namespace

namespace {

// The bow run: the same new game, the bow raised and loosed at the running creature through the
// pad as a player does it, the player kept turned toward the creature.
struct Hunt {
    int64_t startMs = -1;
    int64_t lastMs = -1;
    int64_t deadMs = -1;        // the creature's health reached nothing
    int32_t runnerHealth = -1;
    int32_t lowestHealth = 1 << 30;
    int32_t weapon = -1;        // the weapon in hand at the last look
    int32_t shots = 0;          // the player's projectiles seen leaving
    float firstAlong = -2.0f;   // the first arrow's flight along the camera's look, flat (cosine)
    uint32_t seen[PARTICLE_COUNT] = {};
};
Hunt s_Hunt;
// The hunt's fifteen arrows are loosed by frame 1520; the run watches a little past the last.
constexpr int32_t HUNT_PASSES = 1600;

void HuntWatch(PlayerRecord* p)
{
    ActorRecord* runner = Runner();
    if (runner == nullptr) return;
    Hunt& h = s_Hunt;
    const int64_t now = static_cast<int64_t>(g_FrameClockMs.load());
    const float* at = p->body.header.position;
    const float* r = runner->header.position;
    if (h.startMs < 0) {
        if (g_FrameCounter < NEW_GAME_FRAME || runner->ai.State > CREATURE_WAKE_STATE) return;
        h.startMs = now;
    }
    h.lastMs = now - h.startMs;
    h.weapon = p->currentWeapon;
    h.runnerHealth = runner->ai.Health;
    h.lowestHealth = std::min(h.lowestHealth, p->health);
    if (h.deadMs < 0 && runner->ai.Health <= 0) h.deadMs = h.lastMs;
    if (g_ParticleSystem != nullptr) {
        for (int32_t i = 0; i < PARTICLE_COUNT; ++i) {
            const ParticleSlot& s = g_ParticleSystem->slots[i];
            if (s.owner != &p->body.header || h.seen[i] == s.generation) continue;
            h.seen[i] = s.generation;
            ++h.shots;
            // The arrow leaves along the camera's look: compared flat, as it drops from its first tick.
            if (h.shots == 1 && p->view != nullptr) {
                const float ahead[3] = {0.0f, 0.0f, -1.0f};
                float far[3];
                MatTransformPoint(p->view->cameraMatrix, ahead, far);
                const float look[2] = {far[0] - p->view->cameraPosition[0], far[2] - p->view->cameraPosition[2]};
                const float* v = s.velocity;
                const float n = std::hypot(look[0], look[1]) * std::hypot(v[0], v[2]);
                if (n > 0.0f) h.firstAlong = (look[0] * v[0] + look[1] * v[2]) / n;
                std::printf("hub hunt: first arrow from (%.1f %.1f %.1f) at (%.1f %.1f %.1f), the camera looks "
                            "(%.3f %.3f)\n",
                            s.header.position[0], s.header.position[1], s.header.position[2], v[0], v[1], v[2],
                            look[0], look[1]);
            }
        }
    }
    // The player keeps turned toward the creature and looks at the point shots aim at on it, its
    // position raised by its offset and three quarters of its height, as a player puts the
    // crosshair on it.
    p->body.yaw = std::atan2(-(r[0] - at[0]), -(r[2] - at[2]));
    if (p->view != nullptr) {
        const float* eye = p->view->cameraPosition;
        const float aim = r[1] + ObjectVerticalOffset(&runner->header) + 0.75f * ObjectHeight(&runner->header);
        p->lookPitch = std::atan2(aim - eye[1], std::hypot(r[0] - eye[0], r[2] - eye[2]));
    }
}

TEST(HubStart, TheBowLoosedAtTheRunningCreatureKillsIt)
{
    HubRun run("hubhunt", datagen::BuildSampleDataImage(), PICTURE_EVERY);
    // The sample hunt: "new game", the bow two steps up the weapons, then its string drawn for half
    // a second and let go every two seconds (a tap looses a weak arrow that drops short of the
    // creature at this range).
    s_Hunt = Hunt{};
    run.Play(datagen::SampleHuntPadScript(), HUNT_PASSES, HuntWatch);

    const Hunt& h = s_Hunt;
    std::printf("hub hunt: weapon %d, %d shots, creature health %d, dead at %lld ms, %lld ms watched\n", h.weapon,
                h.shots, h.runnerHealth, static_cast<long long>(h.deadMs), static_cast<long long>(h.lastMs));
    ASSERT_GE(h.startMs, 0) << "the new game's hub never played with its creature";
    ASSERT_GT(h.shots, 0) << "the bow never loosed";
    EXPECT_EQ(h.weapon, WEAPON_BOW);
    EXPECT_GT(h.firstAlong, 0.999f) << "the arrow left off the camera's look";
    EXPECT_GE(h.deadMs, 0) << "the creature outlived the arrows";
    EXPECT_LE(h.deadMs, 60000);
    EXPECT_GT(h.lowestHealth, 0) << "the player died";
}

} // namespace
