// damage_test.cpp -- the damage pipeline: difficulty, the ignore rules, mounts and protections,
// the feedback of a hit, the death state a death takes, the kill accounting and obituaries of
// split-screen games, breath under water and the projectiles that act over time.
#include "player_fixture.h"

#include <cstring>
#include <string>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/framestate.h"
#include "game/gamesettings.h"
#include "pads/pads.h"
#include "player/damage.h"
#include "player/netcalls.h"
#include "support/cinema_state.h"
#include "support/one_rumble.h"

namespace {

constexpr int32_t POINT = 256;

} // namespace

class DamageTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        PlayersClear(&g_Players);
        g_GameState.settings.difficulty = 8;
        g_DemoPlaying = 0;
        g_WorldState.transitionState = 0;
        p().state = 2;
        p().lives = 3;
        p().body.ai.Health = p().health;
        p().weaponActor.ai.Owner = player_.get();
        StopSpeech();
    }

    void TearDown() override
    {
        g_DemoPlaying = 0;
        g_GameState.settings.difficulty = 16;
        g_WorldState.transitionState = 0;
        g_RumbleTables = RumbleTables{};
        PlayerTest::TearDown();
    }

    // Health lost by one hit through the pipeline.
    int32_t Lost(int32_t amount, int32_t deathState = -1, int32_t health = HEALTH_FULL)
    {
        p().health = health;
        PlayerApplyDamage(&p(), &p().body, amount, 0, deathState);
        return health - p().health;
    }

    // A projectile fired by the owner.
    ParticleSlot Projectile(ObjectHeader* owner, int32_t effect = 5)
    {
        ParticleSlot m{};
        m.header.objectClass = OBJECT_PARTICLE;
        m.header.typeIndex = static_cast<uint16_t>(effect);
        m.owner = owner;
        return m;
    }
};

TEST_F(DamageTest, DifficultyCostsTheSameExtraPointsWhateverTheHit)
{
    struct Case {
        int32_t difficulty;
        int32_t amount;
        int32_t lost;
    };
    for (const Case& c : {Case{32, 2560, 3328}, Case{32, 128, 512}, Case{16, 2560, 2944}, Case{8, 2560, 2560},
                          Case{32, 300, 1068}, Case{99, 2560, 2944}}) {
        g_GameState.settings.difficulty = c.difficulty;
        EXPECT_EQ(Lost(c.amount), c.lost) << c.difficulty << " " << c.amount;
    }
    // One's own projectile does a quarter before the difficulty: 2560 -> 640 -> 1024 on medium.
    g_GameState.settings.difficulty = 16;
    p().health = HEALTH_FULL;
    ParticleSlot own = Projectile(&p().body.header);
    DamageRecord hit{};
    DamageRecordFill(&hit, &own.header, 2560, 0.0f, HIT_BLAST, nullptr);
    EXPECT_EQ(PlayerOnDamage(&p().body, &p().body.ai, &hit), 1);
    EXPECT_EQ(HEALTH_FULL - p().health, 1024);
    // Network games and demos take the hit as it is; a demo keeps one point.
    UsePlay(Play::Network);
    EXPECT_EQ(Lost(2560), 2560);
    UsePlay(Play::Single);
    g_DemoPlaying = 1;
    EXPECT_EQ(Lost(2560), 2560);
    Lost(999 * POINT);
    EXPECT_EQ(p().health, POINT);
    EXPECT_EQ(p().state, 2) << "a demo never dies";
}

TEST_F(DamageTest, IgnoreRulesStopAllButABottomlessFall)
{
    // Invulnerability after a respawn and the invincibility cheat stop all but death state 29.
    p().invulnerable = 60.0f;
    EXPECT_EQ(Lost(2560), 0);
    EXPECT_EQ(Lost(2560, 29), 2560);
    p().invulnerable = 0.0f;
    g_GameState.settings.activeCheats = 0x1;
    EXPECT_EQ(Lost(2560), 0);
    DamageRecord hit{};
    DamageRecordFill(&hit, nullptr, 2560, 0.0f, HIT_ORDINARY, nullptr);
    p().health = HEALTH_FULL;
    EXPECT_EQ(PlayerOnDamage(&p().body, &p().body.ai, &hit), 0);
    EXPECT_EQ(p().health, HEALTH_FULL);
    EXPECT_EQ(Lost(2560, 29), 2560);
    g_GameState.settings.activeCheats = 0;
    // Observers, the end states and a pending level change stop everything.
    for (const int16_t state : {0, 1, 16, 17, 18}) {
        p().state = state;
        EXPECT_EQ(Lost(2560, 29), 0) << state;
    }
    p().state = 2;
    g_WorldState.transitionState = 1;
    EXPECT_EQ(Lost(2560, 29), 0);
    g_WorldState.transitionState = 0;
    // So does a cut-scene, through the hit as well as the damage itself.
    CinemaTestReset();
    CinemaTestPlay(1);
    EXPECT_EQ(Lost(2560, 29), 0);
    p().health = HEALTH_FULL;
    EXPECT_EQ(PlayerOnDamage(&p().body, &p().body.ai, &hit), 0);
    EXPECT_EQ(p().health, HEALTH_FULL);
    CinemaTestReset();
    CinemaWatch(nullptr);
    EXPECT_EQ(Lost(2560), 2560) << "the cut-scene over, the hit lands again";
    // A mount takes four fifths.
    p().stateFlags = PSTATE_RIDING;
    EXPECT_EQ(Lost(2560), 512);
    p().stateFlags = 0;
}

TEST_F(DamageTest, FeedbackOfAHit)
{
    g_GameState.settings.splitScreen = 0;
    // From 16 points to 15: "low health" and phrase 342 once; 15 to 14 says nothing.
    Lost(POINT, -1, 16 * POINT);
    EXPECT_EQ(LastLine(), "low health");
    EXPECT_EQ(SpeechCurrentPhrase(), 342);
    StopSpeech();
    ClearView();
    Lost(POINT, -1, 15 * POINT);
    EXPECT_EQ(Lines(), 0);
    EXPECT_EQ(SpeechCurrentPhrase(), -1);
    // The tint's strength: half a point 128 without rumble, 20 points 255 with it.
    const OneRumbleType rumble(17, &p());
    Lost(POINT / 2);
    EXPECT_EQ(static_cast<int32_t>(p().view->tintAlpha), 128);
    EXPECT_EQ(g_Pads[0].rumble.active.count, 0);
    Lost(20 * POINT);
    EXPECT_EQ(static_cast<int32_t>(p().view->tintAlpha), 255);
    EXPECT_EQ(g_Pads[0].rumble.active.count, 1);
    // Out of lives the view keeps its tint.
    p().view->tintAlpha = 0.0f;
    p().state = 15;
    Lost(20 * POINT);
    EXPECT_EQ(p().view->tintAlpha, 0.0f);
    p().input.pad = nullptr;
}

TEST_F(DamageTest, TheDeathStateFollowsTheWayOfDying)
{
    struct Case {
        float crouch;
        int16_t state;
        uint32_t kinds;
        int32_t death;
    };
    for (const Case& c : {Case{6.0f, 14, 0x2000000, 25}, Case{5.12f, 14, 0x2000000, 30}, Case{0.0f, 8, 0, 28},
                          Case{0.0f, 11, 0, 28}, Case{0.0f, 2, 0x2000000, 28}, Case{0.0f, 2, 0x1000000, 24},
                          Case{0.0f, 2, 0x400000, 22}, Case{0.0f, 2, 0x100000, 19}, Case{0.0f, 12, 0, 19}}) {
        p().crouch = c.crouch;
        p().state = c.state;
        EXPECT_EQ(PlayerDeathStateFor(&p(), c.kinds), c.death) << c.crouch << " " << c.state << " " << c.kinds;
    }
    p().crouch = 0.0f;
    p().state = 2;
}

TEST_F(DamageTest, SplitScreenKillsAreCountedOnceWithTheirObituaries)
{
    UsePlay(Play::SplitScreen);
    g_GameState.settings.controls[1] = PlayerControlRecord{};
    g_GameState.settings.controls[2] = PlayerControlRecord{};
    g_GameState.settings.controls[1].active = g_GameState.settings.controls[2].active = 1;
    ViewsReset(&g_Views);
    ViewsInit(&g_Views, 2);
    PlayersInitForMode(&g_Players, 2, 0);
    ASSERT_EQ(g_Players.active.count, 2);
    PlayerRecord* a = &g_Players.players[0];
    PlayerRecord* b = &g_Players.players[1];
    std::memcpy(a->control->name, "ABCDEFGH", 8);   // no terminator
    std::memcpy(b->control->name, "bee     ", 8);
    for (PlayerRecord* q : {a, b}) {
        q->body.header.objectClass = OBJECT_ACTOR;
        q->body.header.attributes = &character_;
        q->body.flags |= ACTOR_PLAYER_BODY;
        q->body.ai.Owner = q;
        q->state = 2;
        q->invulnerable = 0.0f;
        q->health = HEALTH_FULL;
    }
    g_GameState.match = SplitScreenMatch{};
    g_GameState.match.teamGame = 1;
    a->team = 0;
    b->team = 1;
    // A kills B with a shot: a frag, and "killed by " + the 8-byte name.
    ParticleSlot shot = Projectile(&a->body.header);
    DamageRecord hit{};
    DamageRecordFill(&hit, &shot.header, 200 * POINT, 0.0f, HIT_ORDINARY, nullptr);
    PlayerOnDamage(&b->body, &b->body.ai, &hit);
    EXPECT_EQ(b->health, 0);
    EXPECT_EQ(b->control->opponentCounters[2][0], 1) << "killed by player 0";
    EXPECT_EQ(a->control->opponentCounters[3][1], 1) << "frags of player 1";
    EXPECT_EQ(b->control->roundCounters[1], 1);
    EXPECT_EQ(a->control->roundCounters[2], 1);
    EXPECT_EQ(g_GameState.match.teamScores[0], 1);
    EXPECT_STREQ(b->obituaries[0], "killed by ABCDEFGH");
    EXPECT_STREQ(a->obituaries[0], "you killed bee     ");
    // A second hit on the dead body counts nothing more.
    PlayerOnDamage(&b->body, &b->body.ai, &hit);
    EXPECT_EQ(a->control->roundCounters[2], 1);
    // A chosen victim is a tag; a kill with no source is one's own.
    b->health = HEALTH_FULL;
    b->state = 2;
    b->control->deathCounted = 0;
    b->control->chosen = 1;
    PlayerOnDamage(&b->body, &b->body.ai, &hit);
    EXPECT_EQ(b->control->opponentCounters[0][0], 1);
    EXPECT_EQ(a->control->opponentCounters[1][1], 1);
    EXPECT_EQ(a->control->roundCounters[3], 1);
    EXPECT_STREQ(b->obituaries[1], "tagged by ABCDEFGH");
    EXPECT_EQ(QuietLastPlayed(), 10202) << "the chosen player's hurt sound";
    a->state = 2;
    DamageRecordFill(&hit, nullptr, 200 * POINT, 0.0f, HIT_ORDINARY, nullptr);
    PlayerOnDamage(&a->body, &a->body.ai, &hit);
    EXPECT_EQ(a->control->roundCounters[0], 1) << "a suicide";
    EXPECT_EQ(g_GameState.match.teamScores[0], 1) << "a frag and a tag, less the suicide";
    EXPECT_STREQ(a->obituaries[2], "you killed yourself");
    // A team kill is a frag of the killer's but no point for its team, on either team.
    for (int32_t team : {0, 1}) {
        a->team = b->team = team;
        a->state = b->state = 2;
        a->health = b->health = HEALTH_FULL;
        b->control->deathCounted = 0;
        b->control->chosen = 0;
        const int32_t frags = a->control->roundCounters[2];
        const int32_t scores[2] = {g_GameState.match.teamScores[0], g_GameState.match.teamScores[1]};
        DamageRecordFill(&hit, &shot.header, 200 * POINT, 0.0f, HIT_ORDINARY, nullptr);
        PlayerOnDamage(&b->body, &b->body.ai, &hit);
        ASSERT_EQ(b->health, 0);
        EXPECT_EQ(a->control->roundCounters[2], frags + 1) << team;
        EXPECT_EQ(g_GameState.match.teamScores[0], scores[0]) << team;
        EXPECT_EQ(g_GameState.match.teamScores[1], scores[1]) << team;
    }
    g_GameState.match = SplitScreenMatch{};
    PlayersClear(&g_Players);
}

TEST_F(DamageTest, DrowningOnEasy)
{
    ActorRecord* body = &p().body;
    g_FrameTicks = 1.0f;
    for (int32_t t = 0; t < 300; ++t) PlayerUpdateBreath(&p(), body);
    EXPECT_EQ(SpeechCurrentPhrase(), -1);
    PlayerUpdateBreath(&p(), body);
    EXPECT_EQ(SpeechCurrentPhrase(), 355) << "past 300 ticks";
    StopSpeech();
    while (p().health == HEALTH_FULL && p().breath < 700.0f) PlayerUpdateBreath(&p(), body);
    EXPECT_EQ(HEALTH_FULL - p().health, 2 * POINT) << "(150 - 100) / 25 points";
    EXPECT_EQ(p().drowning, 1);
    EXPECT_EQ(SpeechCurrentPhrase(), 356);
    // The next hit 37.5 ticks later.
    const int32_t health = p().health;
    int32_t ticks = 0;
    while (p().health == health && ticks < 100) {
        PlayerUpdateBreath(&p(), body);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 37.5, 0.5) << "every 37.5 ticks";
}

TEST_F(DamageTest, ProjectilesThatActOverTime)
{
    ObjectHeader shooter{};
    ActorRecord* body = &p().body;
    // Dart 296: dazed 60, then 30 more up to 150.
    ParticleSlot dart = Projectile(&shooter, 296);
    float expected[] = {60.0f, 90.0f, 120.0f, 150.0f, 150.0f};
    for (float e : expected) {
        PlayerOnPartHit(body, &body->ai, &dart);
        EXPECT_EQ(p().daze, e);
        EXPECT_EQ(p().dazedBy, &shooter);
    }
    // Charged darts daze a local network player by their charge.
    UsePlay(Play::Network);
    for (int32_t charge = 0; charge <= 6; ++charge) {
        p().daze = 0.0f;
        ParticleSlot charged = Projectile(&shooter, 460 + charge);
        PlayerOnPartHit(body, &body->ai, &charged);
        EXPECT_EQ(p().daze, static_cast<float>(charge) * 37.5f + 22.5f) << charge;
    }
    UsePlay(Play::Single);
    // The skull drill: state 35 for 52.5 ticks, then 50 points and state 2.
    p().daze = 0.0f;
    ParticleSlot drill = Projectile(&shooter, 297);
    PlayerOnPartHit(body, &body->ai, &drill);
    EXPECT_EQ(p().state, 35);
    EXPECT_EQ(p().boredBy, &shooter);
    EXPECT_EQ(body->ai.StateTimer, 52.5f);
    EXPECT_NE(body->flags & ACTOR_DAZED, 0u);
    g_FrameTicks = 1.0f;
    int32_t frames = 0;
    while (p().state == 35 && frames < 100) {
        BoredUpdate(&p(), body);
        ++frames;
    }
    EXPECT_EQ(frames, 53);
    EXPECT_EQ(p().state, 2);
    EXPECT_EQ(HEALTH_FULL - p().health, 12800);
    EXPECT_EQ(p().boredBy, nullptr);
    // Network games hold the drill for 30 ticks.
    UsePlay(Play::Network);
    PlayerSetState(&p(), body, 35);
    EXPECT_EQ(body->ai.StateTimer, 30.0f);
    UsePlay(Play::Single);
}
