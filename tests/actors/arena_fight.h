// arena_fight.h -- ArenaFight: a flat arena level (32 x 32 cells of 15 units around the origin)
// for the boss fights and the totem. Every model animation lasts 10 frames; a type may fire the
// boss animation event (22) half-way through one of its keys. The level carries the warp
// destination of its own id (so the level loads as that arena) and those of the fights' ends on
// a second level; cut-scenes 200-230, 300, 310, 350, 370 and 371 last one second. The world walks
// with the cut-scene player; the fixture records every state change, the primary meter and the
// warps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "actors/bosses.h"
#include "datagen/animation_writer.h"
#include "datagen/cinema_writer.h"
#include "render/draw2d.h"
#include "sim_world.h"
#include "world/world.h"

struct ArenaType {
    int16_t id;
    datagen::TypeAttributesBuilder attributes;
    std::vector<int32_t> keys;
    int32_t eventKey = 0;             // a key whose animation fires event 22 at frame 5
    std::vector<datagen::BoneSpec> skeleton = {};   // none: a chain of two bones with ten-frame animations
};

struct ArenaPlace {
    int32_t type;                     // position in the types given
    float x;
    float z;
    int16_t yaw = 0;
};

inline constexpr int32_t ARENA_CELLS = 32;
inline constexpr float ARENA_HALF = 240.0f;
inline constexpr int32_t ARENA_HUB_DEST = 9000;   // a destination on the second level

class ArenaFight : public SimWorld {
public:
    void SetUp() override
    {
        SimWorld::SetUp();
        CinemaReset();
        CinemaEnable();
        savedMode_ = g_GameState.currentMode;
        g_GameState.currentMode = MODE_GAMEPLAY;
        g_GameState.settings.unlockedCheats = 0;
        g_Draw2D.meters = HudMeters{};
    }

    void TearDown() override
    {
        EyePhaseWatch(nullptr);
        g_EyeBoss = EyeBossController{};
        g_Queen = QueenFight{};
        g_Giant = GiantBoss{};
        g_FinalBoss = FinalBoss{};
        g_TotemObjective = TotemObjective{};
        g_Draw2D.meters = HudMeters{};
        g_GameState.settings.unlockedCheats = 0;
        g_GameState.currentMode = savedMode_;
        CinemaReset();
        SimWorld::TearDown();
    }

    static datagen::MeshSpec ArenaMesh(int32_t cells = ARENA_CELLS)
    {
        datagen::MeshSpec m;
        m.columns = cells;
        m.rows = cells;
        m.originX = -cells / 2 * 512;
        m.originZ = -cells / 2 * 512;
        m.cellGroups.assign(static_cast<size_t>(cells * cells), 0);
        m.cellFlags.assign(static_cast<size_t>(cells * cells), 0);
        m.cellMasks.assign(static_cast<size_t>(cells * cells), 1);
        m.groups.resize(1);
        return m;
    }

    // The region index of triangle 0 of the cell at (x, z) in an arena of cells x cells.
    static uint16_t ArenaRegion(float x, float z, int32_t cells = ARENA_CELLS)
    {
        const float half = static_cast<float>(cells / 2) * 15.0f;
        const int32_t c = std::clamp(static_cast<int32_t>((x + half) / 15.0f), 0, cells - 1);
        const int32_t r = std::clamp(static_cast<int32_t>((z + half) / 15.0f), 0, cells - 1);
        return static_cast<uint16_t>(2 * (r * cells + c));
    }

    // A wider arena for the fights that reach across thousands of units (at most 180 cells: the
    // region indices are 16-bit). Set before LoadArena.
    void ArenaCells(int32_t cells) { cells_ = cells; }

    // A 10-frame animation of a two-bone model; with an event, event 22 at frame 5.
    static datagen::Bytes TenFrames(bool event)
    {
        datagen::AnimationWriter w;
        w.Keys(10).Codec(2);
        for (int32_t b = 0; b < 2; ++b) w.Bone(-1, -1);
        if (event) {
            datagen::AnimEventSpec e;
            e.key = 5;
            e.id = 22;
            e.offset = {0.0f, 0.0f, 20.0f};
            w.Event(e);
        }
        return w.Build();
    }

    // The arena level as the level id, with the types placed after the player start.
    void LoadArena(int32_t levelId, const std::vector<ArenaType>& types, const std::vector<ArenaPlace>& places,
                   float playerX = 0.0f, float playerZ = -150.0f)
    {
        datagen::CartridgeSpec s = Spec();
        const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
        std::vector<uint16_t> typeIndex;
        std::vector<uint16_t> attributeIndex;
        for (const ArenaType& t : types) {
            attributeIndex.push_back(static_cast<uint16_t>(s.intelligence.size()));
            s.intelligence.push_back(t.attributes.Spec());
            // One model per type id: a second record of the same id shares it.
            uint16_t index = static_cast<uint16_t>(s.objectTypes.size());
            bool known = false;
            for (size_t k = 0; k < s.objectTypes.size(); ++k) {
                if (s.objectTypes[k].id == t.id) {
                    index = static_cast<uint16_t>(k);
                    known = true;
                }
            }
            typeIndex.push_back(index);
            if (known) continue;
            std::vector<int32_t> keys = t.keys;
            std::sort(keys.begin(), keys.end());
            std::vector<datagen::Bytes> animations;
            // A skeleton of its own keeps still animations, which fit any number of bones.
            if (t.skeleton.empty())
                for (int32_t k : keys) animations.push_back(TenFrames(k == t.eventKey));
            datagen::ObjectTypeSpec o;
            o.id = t.id;
            o.objectIndex = datagen::AnimObjectIndex(box, attributeIndex.back(), 1.0f, keys,
                                                     t.skeleton.empty() ? datagen::BoneChain(2) : t.skeleton, animations);
            s.objectTypes.push_back(o);
        }
        std::vector<datagen::InstanceRow> rows = {Row(T_PLAYER, playerX, 0.0f, playerZ, ArenaRegion(playerX, playerZ, cells_))};
        for (const ArenaPlace& p : places) {
            datagen::InstanceRow r;
            r.position[0] = p.x;
            r.position[2] = p.z;
            r.typeIndex = typeIndex[static_cast<size_t>(p.type)];
            r.typeId = static_cast<uint16_t>(types[static_cast<size_t>(p.type)].id);
            r.attributes = attributeIndex[static_cast<size_t>(p.type)];
            r.region = ArenaRegion(p.x, p.z, cells_);
            r.yaw = p.yaw;
            r.flags = 0x1;
            rows.push_back(r);
        }
        datagen::LevelSpec arena;
        arena.name = "arena";
        arena.collision = datagen::BuildCollisionEntry(ArenaMesh(cells_));
        arena.animatedInstances = datagen::AnimatedInstancesEntry(rows);
        datagen::LevelSpec hub = Level("hub", {Row(T_PLAYER, 7, 0, 7)});
        s.levels = {arena, hub};
        std::vector<datagen::WarpDestSpec> dests;
        auto dest = [&](int32_t key, uint16_t slot, float x, float z) {
            datagen::WarpDestSpec d;
            d.key = key;
            d.position[0] = x;
            d.position[2] = z;
            d.levelSlot = slot;
            dests.push_back(d);
        };
        dest(levelId, 0, playerX, playerZ);
        for (int32_t key : {1999, 2999, 3999, 4999, 5999, 6999, 7401, 7501, 8000}) dest(key, 1, 7.0f, 7.0f);
        s.warpDests = datagen::WarpDestsEntry(dests);
        datagen::CinemaWriter cinemas;
        for (int32_t key : {200, 210, 220, 230, 300, 310, 350, 370, 371}) {
            datagen::CinemaDescriptorSpec d;
            d.key = key;
            datagen::CinemaRecordSpec r;
            r.paths = {datagen::CinemaLinePath({0, 100, -200}, {50, 100, -200}, 2, 1.0f, {0, 0, 0})};
            cinemas.Add(d, r);
        }
        s.cinemas = cinemas.Build();
        LoadSim(s);
        // A level entered by a warp knows its id before it builds; the first level of an image
        // finds it from its player start, so the special-level flag is taken from it here.
        g_ArenaLevel = IsSpecialLevelId(g_CurrentLevelId);
        meters_.clear();
    }

    // Frames of the arena: the cut-scene player, then the world; the primary meter's changes kept.
    void Fight(int32_t frames, float ticks = 1.0f)
    {
        for (int32_t f = 0; f < frames; ++f) {
            g_FrameCounter += 1;
            CinemaTick();
            Step(1, ticks);
            const HudMeter& m = g_Draw2D.meters.primary;
            if (meters_.empty() || meters_.back() != m.value) meters_.push_back(m.value);
        }
    }

    // Fights until the predicate holds (at most frames): the frames fought, -1 never.
    template <typename Done>
    int32_t FightUntil(Done done, int32_t frames, float ticks = 1.0f)
    {
        for (int32_t f = 1; f <= frames; ++f) {
            Fight(1, ticks);
            if (done()) return f;
        }
        return -1;
    }

    // A whole fight at a frame length: the player's turn every frame until the fight's warp to
    // the level `warp`, within budgetTicks ticks of frames. The frames fought (-1: no warp in the
    // budget) and every change of the stage that `stage` reads, in order.
    struct FightEnd {
        int32_t frames = -1;
        std::vector<int32_t> stages;
    };
    template <typename Turn, typename Stage>
    FightEnd FightToWarp(int32_t warp, float budgetTicks, float ticks, Turn turn, Stage stage)
    {
        FightEnd end;
        end.frames = FightUntil([&] {
            turn();
            const int32_t now = stage();
            if (end.stages.empty() || end.stages.back() != now) end.stages.push_back(now);
            return WarpedTo(warp);
        }, static_cast<int32_t>(budgetTicks / ticks), ticks);
        return end;
    }
    template <typename Turn>
    FightEnd FightToWarp(int32_t warp, float budgetTicks, float ticks, Turn turn)
    {
        return FightToWarp(warp, budgetTicks, ticks, turn, [] { return 0; });
    }

    // A seeded stretch of a fight at a frame length, for its transcript: spanTicks ticks of
    // frames with the player's turn every 40th frame, ended early by the fight's warp (the arena
    // and its actors go with the next level).
    template <typename Turn>
    std::vector<SimTransition> SeededFight(uint32_t seed, float spanTicks, float ticks, Turn turn)
    {
        g_RandomState = seed;
        for (int32_t f = 0; f < static_cast<int32_t>(spanTicks / ticks); ++f) {
            if (g_WorldState.transitionState != 0) break;
            if (f % 40 == 39) turn();
            Fight(1, ticks);
        }
        return Transcript();
    }

    static PlayerRecord* FirstPlayer() { return PlayersFirst(&g_Players); }
    static ActorRecord* PlayerBody() { return &FirstPlayer()->body; }

    static void PutPlayer(float x, float z)
    {
        const float at[3] = {x, 0.0f, z};
        PlayerTeleport(FirstPlayer(), at);
    }

    // A hit on a part: the bone record's part mask (byte 108) names the parts.
    static int32_t HitParts(ActorRecord* victim, int32_t amount, uint32_t partMask, uint32_t flags = HIT_ORDINARY)
    {
        static uint8_t bone[112];
        std::fill(std::begin(bone), std::end(bone), uint8_t{0});
        std::memcpy(bone + 108, &partMask, 4);
        DamageRecord d;
        DamageRecordFill(&d, &PlayerBody()->header, amount, 0.0f, flags, bone);
        return ActorDeliverDamage(victim, &victim->ai, &d);
    }

    static int32_t Hit(ActorRecord* victim, int32_t amount, uint32_t flags = HIT_ORDINARY)
    {
        DamageRecord d;
        DamageRecordFill(&d, &PlayerBody()->header, amount, 0.0f, flags, nullptr);
        return ActorDeliverDamage(victim, &victim->ai, &d);
    }

    // The living creatures of the actor pool.
    static std::vector<ActorRecord*> Minions()
    {
        std::vector<ActorRecord*> out;
        for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail)
            if (s->actor.header.attributes && s->actor.header.attributes->objectClass == CLASS_CREATURE && s->actor.ai.Health > 0)
                out.push_back(&s->actor);
        return out;
    }

    // Kills every living spawned creature.
    static int32_t KillMinions()
    {
        int32_t n = 0;
        for (ActorRecord* m : Minions()) {
            Hit(m, 255 * 256);
            ++n;
        }
        return n;
    }

    static bool WarpedTo(int32_t level)
    {
        return g_WorldState.transitionState != 0 && g_WorldState.requestedLevelId == level &&
               g_WorldState.transitionKind == 2;
    }

    // A creature record of a type word (the minions' look-up key).
    static datagen::TypeAttributesBuilder Creature(int16_t word = 0)
    {
        datagen::TypeAttributesBuilder b(CLASS_CREATURE);
        if (word) b.TypeWord(word);
        return b;
    }

    const std::vector<int32_t>& Meters() const { return meters_; }

    // Runs a scripted fight twice, each from a fresh fixture: both runs leave one transcript, of
    // at least 20 transitions.
    template <typename Run>
    void ExpectOneTranscript(Run run)
    {
        const std::vector<SimTransition> first = run();
        TearDown();
        SetUp();
        EXPECT_EQ(run(), first);
        EXPECT_GE(first.size(), 20u);
    }

private:
    std::vector<int32_t> meters_;
    int32_t cells_ = ARENA_CELLS;
    int32_t savedMode_ = 0;
};
