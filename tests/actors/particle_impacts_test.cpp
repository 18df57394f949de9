// particle_impacts_test.cpp -- what particles do on touching things: the impact slot a contact
// and its material choose, the order of a slot's items, expiry and travel items, the endings,
// object hits (materials, blood, the object-hit event), sticking, decals and level events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "actors/bosses.h"
#include "actors/particles.h"
#include "base/addr32.h"
#include "datagen/particle_effects_writer.h"
#include "multiplayer/netsettings.h"
#include "render/displaylist.h"
#include "render/effects.h"
#include "tests/actors/sim_world.h"
#include "tests/support/quiet_sound_engine.h"

namespace {

// The default effect id: Shot() writes it when given no id, and Make spawns it when given no id.
constexpr int32_t SHOT = 700;
constexpr uint16_t SLOT_EFFECT = 800;       // slot m spawns 800 + m (not in the table: only seen)
constexpr uint16_t BLOOD_EFFECT = 850;      // a blood layer that is in the table
constexpr int16_t HIT_SOUND = 1500;

// One spawn request as seen by the spawn watch, kept in request order. soundPlays lets a test
// check whether a sound had already played when a given effect was asked for.
struct Seen {
    int32_t effect;
    int32_t soundPlays;                     // sound plays counted when the spawn was asked for
};

// The list lives in a function-local static because the watch lambda in SetUp captures nothing and
// reaches it only through this function. SetUp and Make both clear it, so each check sees only the
// requests of the hit under test.
std::vector<Seen>& Spawns()
{
    static std::vector<Seen> seen;
    return seen;
}

// Reduces the recorded spawns to their ids, in request order, so a test can compare them directly
// with a vector literal.
std::vector<int32_t> SpawnIds()
{
    std::vector<int32_t> ids;
    for (const Seen& s : Spawns()) ids.push_back(s.effect);
    return ids;
}

// Builds a layer with lifetime 100 whose impact slot m spawns SLOT_EFFECT + m. The spawned id
// therefore names the slot that fired: slot 3 yields 803 and slot 12 yields 812. Other fields keep
// their spec defaults unless the caller changes them.
datagen::EffectLayerSpec Shot(int32_t id = SHOT)
{
    datagen::EffectLayerSpec l;
    l.id = id;
    l.lifetime = 100;
    for (int32_t m = 0; m < IMPACT_SLOTS; ++m) l.impact[static_cast<size_t>(m)].effect = static_cast<uint16_t>(SLOT_EFFECT + m);
    return l;
}

// A shot whose object hits send damage to creatures: 5 x 256 points within 4 units.
datagen::EffectLayerSpec DamagingShot()
{
    datagen::EffectLayerSpec l = Shot();
    l.objectResponse = 3;
    // The damaging event sits in slot 4, the slot the object-hit cases reach with material 4. A
    // later test shows it is still sent when the struck material is 0.
    l.impact[4].event = 2;
    l.impact[4].params[0] = (5u << 24) | 100u;
    return l;
}

// A SimWorld fixture that records every particle spawn request together with the sound play count
// at that moment. It also runs a quiet sound engine holding the one program HIT_SOUND, so impact
// sounds can be counted and identified.
class Impacts : public SimWorld {
public:
    void SetUp() override
    {
        SimWorld::SetUp();
        // These globals are set to the same values in SetUp and TearDown, so each test starts from
        // the same time scale, blood colour, split-screen and network flags.
        g_ParticleTimeScale = 1.0f;
        g_GameState.settings.bloodColour = 1;
        g_GameState.settings.splitScreen = 0;
        g_NetGameFlags = 0;
        Spawns().clear();
        // Each spawn request is stored with QuietSoundPlays() as it stands at that call. Comparing
        // that number with the count before the hit tells whether the sound came before or after
        // that effect.
        ParticleSpawnWatch([](int32_t id) { Spawns().push_back({id, QuietSoundPlays()}); });
        datagen::SoundProgramWriter sounds;
        datagen::SoundProgramDesc hit;
        hit.effectId = HIT_SOUND;
        hit.name = "hit";
        // The hit program gets a single layer. ItemsComeEventThenEffectThenSound later checks that
        // HIT_SOUND is the last sound played.
        hit.layers.resize(1);
        sounds.programs = {hit};
        StartQuietSoundEngine(sounds);
        // Clears any noise watch left by an earlier test. The sticking test installs one that
        // writes into s_Heard.
        CreatureHearNoiseWatch(nullptr);
    }

    void TearDown() override
    {
        // Unhooks both watches before the world is torn down, so no later code records into this
        // fixture's lists.
        ParticleSpawnWatch(nullptr);
        CreatureHearNoiseWatch(nullptr);
        g_GameState.settings.bloodColour = 1;
        g_GameState.settings.splitScreen = 0;
        g_NetGameFlags = 0;
        SimWorld::TearDown();
    }

    // Insertion-sorts the layers by ascending id, so callers may list them in any order. For
    // example, {86, 5, 8} is written as 5, 8, 86. rows are the placed instances of the cartridge.
    void Load(std::vector<datagen::EffectLayerSpec> layers, const std::vector<datagen::InstanceRow>& rows = {})
    {
        for (size_t i = 1; i < layers.size(); ++i)
            for (size_t j = i; j > 0 && layers[j - 1].id > layers[j].id; --j) std::swap(layers[j - 1], layers[j]);
        datagen::CartridgeSpec spec = SimCartridge(rows);
        spec.particleEffects = layers;
        LoadSim(spec);
        // Written after LoadSim, so this ±1000 box on every axis is the level bound in force while
        // the test runs.
        const float box[6] = {-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 1000.0f};
        std::memcpy(g_LevelBoundingBox, box, sizeof box);
    }

    // The collision region of the sim strip that contains the point (x, z).
    static CollisionRegion* RegionAt(float x, float z) { return RegionByIndex(&g_WorldState, SimRegion(x, z)); }

    // A fresh particle of the effect at (x, y, SIM_Z) in its region, the spawn's requests forgotten;
    // hitScale is the shot's.
    static ParticleSlot* Make(int32_t id = SHOT, float x = 100.0f, float y = 20.0f, ObjectHeader* owner = nullptr,
                              float hitScale = 1.0f)
    {
        // Removing every particle first leaves the new one as the only entry in the draw lists.
        // That is why the first non-empty list head found below is the particle just made.
        ParticlesRemoveAll(g_ParticleSystem);
        CollisionRegion* region = RegionAt(x, SIM_Z);
        // The spawn must report exactly one particle made; otherwise the test fails here before
        // any contact is built.
        EXPECT_EQ(ParticleSpawnEffect(g_ParticleSystem, {.owner = owner,
                                                        .effectId = id,
                                                        .position = {x, y, SIM_Z},
                                                        .region = region,
                                                        .scales = {.hit = hitScale}}),
                  1);
        Spawns().clear();
        // Returns the head of the first non-empty draw list, or nullptr if the spawn put nothing
        // in any list.
        for (ListHeader& l : g_ParticleSystem->drawLists)
            if (l.head) return static_cast<ParticleSlot*>(l.head);
        return nullptr;
    }

    // The hit routines receive only the particle, so every contact is staged in the shared
    // g_ParticleContact. It is reset first, then given the velocity (0, -10, 5) of speed sqrt(125)
    // ≈ 11.18. Normalised, that is (0, -0.894, 0.447), the direction the sticking tests check.
    static CollisionResult& Contact()
    {
        CollisionResultReset(g_ParticleContact);
        const float v[3] = {0.0f, -10.0f, 5.0f};
        std::memcpy(g_ParticleContact->velocity, v, sizeof v);
        return *g_ParticleContact;
    }

    // Uses the particle's own position as the contact point, so the hit lies exactly where the
    // particle is.
    static void SetPoint(float out[3], const ParticleSlot* p)
    {
        std::memcpy(out, p->header.position, 3 * sizeof(float));
    }

    // An object contact with O at the particle, model node 0 of the given materials (node -1: none).
    static void ObjectContact(ParticleSlot* p, ObjectHeader* o, int32_t node, uint8_t first = 0, uint8_t second = 0)
    {
        CollisionResult& r = Contact();
        r.object = o;
        // objectValue carries the node index. Tests pass -1 for a hit that strikes no model node.
        r.objectValue = node;
        SetPoint(r.objectPoint, p);
        r.objectNode[PARTICLE_NODE_MATERIAL_BYTE] = first;
        r.objectNode[PARTICLE_NODE_SECOND_MATERIAL_BYTE] = second;
        // A struck node hurts by its damage multiplier (the float at byte 104): 1 as written.
        const float whole = 1.0f;
        std::memcpy(r.objectNode + 104, &whole, sizeof whole);
        // The normal points along +z, the axis along which the shaft test expects a stuck particle
        // to be pushed out by 1.024.
        const float n[3] = {0.0f, 0.0f, 1.0f};
        std::memcpy(r.normal, n, sizeof n);
    }

    static bool Alive(const ParticleSlot* p) { return (p->flags & PARTICLE_ALIVE) != 0; }
};

// Picks the hit routine a slot case drives. SteepFloor is an ordinary floor contact in a region
// with REGION_STEEP set.
enum class Touch { Wall, Floor, SteepFloor, Ceiling, Liquid };

// ---- Slots ------------------------------------------------------------------------------------
TEST_F(Impacts, ContactAndMaterialChooseTheSlot)
{
    Load({Shot()});
    struct Case {
        Touch touch;
        uint8_t materialA;
        uint8_t materialB;
        int32_t liquidKind;
        int32_t slot;
    };
    const Case cases[] = {
        {Touch::Wall, 6, 10, 0, 0},       {Touch::Wall, 6, 200, 0, 3},    {Touch::Wall, 2, 9, 0, 9},
        {Touch::Floor, 2, 5, 0, 2},       {Touch::Floor, 10, 5, 0, 0},    {Touch::SteepFloor, 2, 5, 0, 5},
        {Touch::Ceiling, 2, 6, 0, 6},     {Touch::Liquid, 2, 6, 7, 7},    {Touch::Liquid, 2, 6, 8, 8},
        {Touch::Liquid, 2, 6, 1, 1},      {Touch::Liquid, 2, 6, 3, 1},
    };
    CollisionRegion* region = RegionAt(100.0f, SIM_Z);
    RegionInfo* info = RegionInfoOf(&g_WorldState, region);
    ASSERT_NE(info, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.touch) << " " << int{c.materialA} << "/" << int{c.materialB});
        ParticleSlot* p = Make();
        info->materialA = c.materialA;
        info->materialB = c.materialB;
        // The steep bit is set only for the SteepFloor case and cleared otherwise, so one case's
        // region flags never carry into the next.
        region->flags = static_cast<uint16_t>(c.touch == Touch::SteepFloor ? (region->flags | REGION_STEEP)
                                                                            : (region->flags & ~REGION_STEEP));
        CollisionResult& r = Contact();
        switch (c.touch) {
        case Touch::Wall:
            r.wallRegion = region;
            SetPoint(r.wallPoint, p);
            ParticleHitWall(p);
            break;
        case Touch::Floor:
        case Touch::SteepFloor:
            r.floorKind = 1;
            r.floorRegion = region;
            ParticleHitFloor(p);
            break;
        case Touch::Ceiling:
            r.floorKind = 2;
            r.floorRegion = region;
            ParticleHitCeiling(p);
            break;
        case Touch::Liquid:
            r.liquidRegion = region;
            r.liquidKind = c.liquidKind;
            ParticleCrossLiquidSurface(p);
            break;
        }
        // Exactly one request is expected per contact, the chosen slot's effect; for example, a
        // ceiling yields 806.
        EXPECT_EQ(SpawnIds(), std::vector<int32_t>{SLOT_EFFECT + c.slot});
    }
    // Clears the steep bit so the shared region does not stay steep after the last case.
    region->flags = static_cast<uint16_t>(region->flags & ~REGION_STEEP);
}

TEST_F(Impacts, ItemsComeEventThenEffectThenSound)
{
    datagen::EffectLayerSpec shot = Shot();
    shot.impact[0].event = 1;                 // the effect event: its first word is the effect
    shot.impact[0].params[0] = 901;
    shot.impact[0].sound = HIT_SOUND;
    Load({shot});
    // With materialB 0 a wall hit chooses slot 0, the slot that carries the event and the sound,
    // as the expected SLOT_EFFECT + 0 confirms.
    RegionInfoOf(&g_WorldState, RegionAt(100.0f, SIM_Z))->materialB = 0;
    ParticleSlot* p = Make();
    CollisionResult& r = Contact();
    r.wallRegion = RegionAt(100.0f, SIM_Z);
    SetPoint(r.wallPoint, p);
    const int32_t plays = QuietSoundPlays();
    ParticleHitWall(p);
    // The event's effect 901 is requested before the slot's own effect 800, so the event item runs
    // first.
    ASSERT_EQ(SpawnIds(), (std::vector<int32_t>{901, SLOT_EFFECT}));
    // The play count recorded when 800 was requested still equals the count before the hit, and
    // the final check shows one play afterwards. So the sound comes last.
    EXPECT_EQ(Spawns()[1].soundPlays, plays) << "no sound before the effect";
    EXPECT_EQ(QuietSoundPlays(), plays + 1);
    EXPECT_EQ(QuietSoundLast(), HIT_SOUND);
}

// Expiry items depend on where the particle is. Above the surface, or at y 80 over the liquid
// column, it uses slot 10; under the liquid at y 20 it uses slot 12. The short-blood net bit
// replaces the item with effect 492 only under the liquid; out of liquid the bit changes nothing.
TEST_F(Impacts, ExpiryAndTravelItemsFollowTheLiquid)
{
    Load({Shot()});
    const float liquidX = SimGroupX(SIM_GROUP_LIQUID);
    struct Case {
        float x;
        float y;
        uint8_t netBits;
        int32_t effect;
    };
    const Case cases[] = {{100.0f, 20.0f, 0, SLOT_EFFECT + 10},
                          {liquidX, 20.0f, 0, SLOT_EFFECT + 12},
                          {liquidX, 80.0f, 0, SLOT_EFFECT + 10},
                          {liquidX, 20.0f, PARTICLE_NET_SHORT_BLOOD, 492},
                          {100.0f, 20.0f, PARTICLE_NET_SHORT_BLOOD, SLOT_EFFECT + 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << int{c.netBits});
        ParticleSlot* p = Make(SHOT, c.x, c.y);
        p->netBits = c.netBits;
        ParticleExpire(p);
        EXPECT_EQ(SpawnIds(), std::vector<int32_t>{c.effect});
    }

    // Travel items every frame: slot 11 above, 13 under.
    for (float x : {100.0f, liquidX}) {
        ParticleSlot* p = Make(SHOT, x, 20.0f);
        for (int32_t i = 0; i < 3; ++i) {
            // One tick per update. Each update must request exactly one travel item, so three
            // updates give three identical requests.
            g_FrameTicks = 1.0f;
            ParticlesUpdate(g_ParticleSystem);
        }
        // The lifetime of 100 written by Shot() keeps the particle alive through the three
        // updates.
        EXPECT_TRUE(Alive(p));
        const int32_t travel = SLOT_EFFECT + (x == 100.0f ? 11 : 13);
        EXPECT_EQ(SpawnIds(), (std::vector<int32_t>{travel, travel, travel}));
    }
}

// ---- Endings ----------------------------------------------------------------------------------
TEST_F(Impacts, EndingsByResponseEventFlagLiquidAndWallOnce)
{
    datagen::EffectLayerSpec shot = Shot();
    shot.objectResponse = 2;
    for (int32_t m = 0; m < 10; ++m) shot.impact[static_cast<size_t>(m)].event = 17;   // row flags 0x7
    datagen::EffectLayerSpec dissolves = Shot(701);
    dissolves.flags = EFFECT_ENDS_IN_LIQUID;
    datagen::EffectLayerSpec once = Shot(702);
    once.flags = EFFECT_WALL_ONCE;
    // The placed creature is the object the first block's hits strike.
    Load({shot, dissolves, once}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);

    // An object-hit event with row flag 0x1 ends it though its object response is 2; a stuck or
    // loose particle stays. The remote-damage flag keeps the damaging event from being sent.
    for (uint32_t kept : {0u, PARTICLE_LOOSE, PARTICLE_STUCK_SURFACE}) {
        ParticleSlot* p = Make();
        // PARTICLE_REMOTE_DAMAGE is set on every pass, so the health check below expects no change
        // even when the particle ends.
        p->flags |= PARTICLE_REMOTE_DAMAGE | kept;
        const int32_t health = creature->ai.Health;
        ObjectContact(p, &creature->header, -1);
        ParticleHitObject(p);
        EXPECT_EQ(Alive(p), kept != 0) << kept;
        // No damage reaches the creature while the remote-damage flag is set.
        EXPECT_EQ(creature->ai.Health, health);
    }

    // Two liquid crossings toggle the under-liquid flag back; 0x20000 ends at the first.
    CollisionRegion* liquid = RegionAt(SimGroupX(SIM_GROUP_LIQUID), SIM_Z);
    for (int32_t id : {SHOT, 701}) {
        ParticleSlot* p = Make(id);
        // The loop stops once the particle dies. Effect 701, which carries EFFECT_ENDS_IN_LIQUID,
        // ends at the first crossing and never reaches the second.
        for (int32_t crossing = 1; crossing <= 2 && Alive(p); ++crossing) {
            CollisionResult& r = Contact();
            r.liquidRegion = liquid;
            r.liquidKind = 1;
            ParticleCrossLiquidSurface(p);
            if (id == SHOT) {
                // For SHOT the first crossing sets PARTICLE_UNDER_LIQUID and the second clears it,
                // and the particle survives both.
                EXPECT_EQ((p->flags & PARTICLE_UNDER_LIQUID) != 0, crossing == 1);
            }
        }
        EXPECT_EQ(Alive(p), id == SHOT);
    }

    // Wall-once: items on the first hit only, and the second hit (the mover has made the wall
    // response 1) ends it.
    ParticleSlot* p = Make(702);
    for (int32_t hit = 1; hit <= 2; ++hit) {
        CollisionResult& r = Contact();
        r.wallRegion = RegionAt(100.0f, SIM_Z);
        SetPoint(r.wallPoint, p);
        ParticleHitWall(p);
        // Set after each hit, as the mover would. The second hit then sees the stop response, and
        // with the wall-once flag it ends the particle.
        p->movement.wallResponse = RESPONSE_STOP;
    }
    // Only the first hit's slot item is requested; the second hit adds none.
    EXPECT_EQ(Spawns().size(), 1u);
    EXPECT_FALSE(Alive(p));
}

// ---- Object hits --------------------------------------------------------------------------------
TEST_F(Impacts, ObjectHitMaterialsBloodAndTheObjectHitEvent)
{
    datagen::EffectLayerSpec shot = Shot();
    shot.objectResponse = 3;
    // Slot 4, the slot material 4 reaches, spawns the blood layer. Material 5 is folded into it,
    // as the first case shows.
    shot.impact[4].effect = BLOOD_EFFECT;
    datagen::EffectLayerSpec blood = Shot(BLOOD_EFFECT);
    blood.flags = EFFECT_BLOOD;
    Load({shot, blood}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    const float liquidX = SimGroupX(SIM_GROUP_LIQUID);

    struct Case {
        float x;
        uint8_t material;
        uint32_t aiFlags;
        int32_t effect;
        uint32_t particleFlag;
        int32_t bloodMade;
    };
    // Material 5 is treated as 4: PARTICLE_HIT_AS_MATERIAL_4 is set and one blood particle is
    // made. With ai flag 0x2 the blood effect is still requested but no blood particle exists.
    // Under liquid the hit uses slot 6, and material 12 uses slot 3.
    const Case cases[] = {
        {100.0f, 5, 0, BLOOD_EFFECT, PARTICLE_HIT_AS_MATERIAL_4, 1},   // 5 becomes 4
        {100.0f, 4, 0x2, BLOOD_EFFECT, 0, 0},                         // never bleeds
        {liquidX, 4, 0, SLOT_EFFECT + 6, 0, 0},                       // under liquid: 6
        {100.0f, 12, 0, SLOT_EFFECT + 3, 0, 0},                       // above 10: 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " m " << int{c.material});
        ParticleSlot* p = Make(SHOT, c.x, 20.0f);
        creature->ai.Flags = c.aiFlags;
        ObjectContact(p, &creature->header, 0, c.material);
        ParticleHitObject(p);
        EXPECT_EQ(SpawnIds(), std::vector<int32_t>{c.effect});
        EXPECT_EQ(p->flags & PARTICLE_HIT_AS_MATERIAL_4, c.particleFlag);
        int32_t made = 0;
        // Walks every draw list through each item's next pointer, stored nextOffset bytes into the
        // item, and counts the live particles of the blood layer. Make cleared the lists, so only
        // this hit's particles are counted.
        for (const ListHeader& l : g_ParticleSystem->drawLists)
            for (void* m = l.head; m; m = *reinterpret_cast<void**>(static_cast<char*>(m) + l.nextOffset))
                made += static_cast<ParticleSlot*>(m)->header.typeIndex == BLOOD_EFFECT ? 1 : 0;
        EXPECT_EQ(made, c.bloodMade);
    }
    // Restores the creature's ai flags after the 0x2 case.
    creature->ai.Flags = 0;
}

TEST_F(Impacts, TheDamagingObjectHitEventIsAlsoSentForOtherMaterials)
{
    const datagen::EffectLayerSpec shot = DamagingShot();
    Load({shot}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    struct Case {
        uint8_t material;
        uint32_t particleFlags;
        bool hurt;
    };
    // Material 4 and material 0 both hurt the creature. With PARTICLE_REMOTE_DAMAGE set, neither
    // material does.
    const Case cases[] = {{4, 0, true}, {0, 0, true}, {0, PARTICLE_REMOTE_DAMAGE, false}, {4, PARTICLE_REMOTE_DAMAGE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.material} << " " << c.particleFlags);
        // Health is reset to 100 points (x 256) each case, so any drop below it shows this case's
        // hit alone did damage.
        creature->ai.Health = 100 * 256;
        ParticleSlot* p = Make(SHOT, creature->header.position[0], creature->header.position[1] + 10.0f);
        p->flags |= c.particleFlags;
        ObjectContact(p, &creature->header, 0, c.material);
        ParticleHitObject(p);
        EXPECT_EQ(creature->ai.Health < 100 * 256, c.hurt);
    }
}

TEST_F(Impacts, AnArrowsDamagingEventHasItsSecondWordScaledByTheHitScale)
{
    // Event 2 (damage to creatures) takes its knock-back from the second word: 0x110 pushes
    // 1 x 16 x 0.8063 along x; scaled by 2 it is 0x220, four times the push.
    const float push = 16.0f * 0.8062992f;
    std::vector<datagen::EffectLayerSpec> layers;
    // Both types get the same damaging slot 4 with a second word of 0x110. Only the effect type
    // differs, so any difference in push comes from the type.
    for (int32_t id : {86, SHOT}) {
        datagen::EffectLayerSpec l = Shot(id);
        l.objectResponse = 3;
        l.impact[4].event = 2;
        l.impact[4].params[0] = (5u << 24) | 100u;
        l.impact[4].params[1] = 0x110;
        layers.push_back(l);
    }
    Load(layers, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    struct Case {
        int32_t type;
        float hitScale;
        float push;
    };
    // With push = 16 x 0.8063 ≈ 12.90, type 86 at hit scale 2 is pushed about 51.6. SHOT at scale
    // 2 still gets 12.90, so only type 86 has its second word scaled.
    const Case cases[] = {{86, 1.0f, push}, {86, 2.0f, 4.0f * push}, {SHOT, 2.0f, push}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " scale " << c.hitScale);
        creature->ai.Health = 100 * 256;
        ParticleSlot* p = Make(c.type, creature->header.position[0], creature->header.position[1] + 10.0f, nullptr,
                               c.hitScale);
        // Zeroing the velocity first means the measured x velocity is this hit's push alone.
        std::memset(creature->velocity, 0, sizeof creature->velocity);
        ObjectContact(p, &creature->header, 0, 4);
        ParticleHitObject(p);
        EXPECT_LT(creature->ai.Health, 100 * 256);
        EXPECT_NEAR(creature->velocity[0], c.push, 1e-3f);
    }
}

TEST_F(Impacts, AShotIntoABossPartsNodeHurtsThatPart)
{
    // The giant takes damage only through the part mask of the struck node (bytes 108-111 of
    // the part record): a kind-0 part (10 or 11) fills from pool 2 in stage 0.
    const datagen::EffectLayerSpec shot = DamagingShot();
    Load({shot}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    // The giant state and the creature's damage routine are saved here and restored at the end, so
    // later tests see neither GiantTakeDamage nor this test's pools.
    const GiantBoss saved = g_Giant;
    const ActorDamageRoutine ownDamage = creature->ai.TakeDamage;
    creature->ai.TakeDamage = GiantTakeDamage;
    // The node's damage multiplier (the float at byte 104) scales the hit.
    struct Case {
        int32_t node;
        uint32_t partMask;
        float multiplier;
        int32_t taken;                                    // points x 256 out of pool 2
    };
    // Node 0 with part 11 and node 3 with parts 10|2 both take 5 x 256 from pool 2. No node (-1),
    // a mask of only bit 2, or an empty mask takes nothing. A multiplier of 2 doubles the damage
    // to 10 x 256, and a multiplier of 0 removes it.
    const Case cases[] = {{0, 1u << 11, 1.0f, 5 * 256}, {3, 1u << 10 | 1u << 2, 1.0f, 5 * 256},
                          {-1, 1u << 11, 1.0f, 0},      {0, 1u << 2, 1.0f, 0},
                          {0, 0, 1.0f, 0},              {0, 1u << 10, 2.0f, 10 * 256},
                          {0, 1u << 10, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << " x" << c.multiplier << " parts 0x" << std::hex
                                        << c.partMask);
        g_Giant = GiantBoss{};
        g_Giant.boss = creature;
        // hurtParts is bits 10 to 14 (0x7C00). A part mask that shares no bit with it, such as 1
        // << 2 alone, hurts nothing.
        g_Giant.hurtParts = 0x7C00u;
        g_Giant.livePools = 0x7FFFu;
        for (int32_t& h : g_Giant.health) h = 100 * 256;
        ParticleSlot* p = Make(SHOT, creature->header.position[0], creature->header.position[1] + 10.0f);
        ObjectContact(p, &creature->header, c.node, 4);
        // Overwrites the multiplier of 1 that ObjectContact wrote, then sets the case's part mask.
        std::memcpy(g_ParticleContact->objectNode + 104, &c.multiplier, sizeof c.multiplier);
        std::memcpy(g_ParticleContact->objectNode + 108, &c.partMask, sizeof c.partMask);
        ParticleHitObject(p);
        EXPECT_EQ(100 * 256 - g_Giant.health[2], c.taken);
        int32_t elsewhere = 0;
        // Damage must come only from pool 2; every other pool must stay at full health.
        for (int32_t pool = 0; pool < GIANT_PARTS; ++pool)
            if (pool != 2) elsewhere += 100 * 256 - g_Giant.health[pool];
        EXPECT_EQ(elsewhere, 0);
    }
    g_Giant = saved;
    creature->ai.TakeDamage = ownDamage;
}

// ---- Sticking -----------------------------------------------------------------------------------
struct Heard {
    ActorRecord* object;
    float point[3];
    int32_t loudness;
};
// A global list because the noise-watch lambda captures nothing.
std::vector<Heard> s_Heard;

TEST_F(Impacts, ArrowsStickInNodesOnceInPlayersAndByTheNodeKind)
{
    datagen::EffectLayerSpec arrow = Shot(86);
    arrow.objectResponse = 1;
    Load({arrow, Shot(298), Shot(11)}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    creature->header.attributes->flags |= 0x2000000u;
    // A turned and moved node frame.
    MatRotationY(creature->matrix, 0.7f);
    creature->matrix[12] = creature->header.position[0];
    creature->matrix[13] = 12.0f;
    creature->matrix[14] = SIM_Z;
    s_Heard.clear();
    CreatureHearNoiseWatch([](ActorRecord* o, const float point[3], int32_t loudness) {
        s_Heard.push_back({o, {point[0], point[1], point[2]}, loudness});
    });
    // The shooter sits at (40, 7). The noise check below looks for exactly that point, so the
    // noise must be heard at the owner rather than at the hit.
    ActorRecord shooter{};
    shooter.header.objectClass = OBJECT_ACTOR;
    shooter.header.position[0] = 40.0f;
    shooter.header.position[1] = 7.0f;

    ParticleSlot* p = Make(86, creature->header.position[0] - 3.0f, 15.0f, &shooter.header);
    ObjectContact(p, &creature->header, 0, 2);
    // The contact point is kept so the stuck particle's node-local position can be turned back and
    // compared with it.
    const float contact[3] = {g_ParticleContact->objectPoint[0], g_ParticleContact->objectPoint[1],
                              g_ParticleContact->objectPoint[2]};
    ParticleHitObject(p);
    ASSERT_TRUE(Alive(p)) << "stuck, so the stop response does not end it";
    EXPECT_TRUE(p->flags & PARTICLE_STUCK_OBJECT);
    EXPECT_TRUE(p->flags & PARTICLE_SPECIAL_STICK) << "an arrow in material 2";
    EXPECT_EQ(p->target, &creature->header);
    // A particle stuck in a creature starts with quiver 0, unlike the 127 seen for a shaft stuck
    // in static geometry.
    EXPECT_EQ(p->quiver, 0);
    float back[3];
    // Transforming the local position by the node matrix must give back the contact point within
    // 1e-4.
    MatTransformPoint(creature->matrix, p->localPosition, back);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], contact[i], 1e-4f);
    // Heard at the shooter as a projectile (its part-hit routine may hear more of its own).
    int32_t heard = 0;
    for (const Heard& h : s_Heard)
        heard += h.object == creature && h.loudness == 3 && h.point[0] == 40.0f && h.point[1] == 7.0f ? 1 : 0;
    EXPECT_EQ(heard, 1);
    // The velocity is the pre-response one, normalised, in the node's frame.
    float v[3];
    MatRotateVector(creature->matrix, p->velocity, v);
    // sqrt(125) is the speed of the (0, -10, 5) contact velocity. Rotated back to world space, the
    // stored velocity must be (0, -0.894, 0.447).
    const float speed = std::sqrt(125.0f);
    EXPECT_NEAR(v[1], -10.0f / speed, 1e-5f);
    EXPECT_NEAR(v[2], 5.0f / speed, 1e-5f);

    // Without the object's stick flag it does not stick and its stop response ends it.
    creature->header.attributes->flags &= ~0x2000000u;
    p = Make(86, creature->header.position[0] - 3.0f, 15.0f);
    ObjectContact(p, &creature->header, 0, 2);
    ParticleHitObject(p);
    EXPECT_FALSE(Alive(p));
    creature->header.attributes->flags |= 0x2000000u;

    // Type 11 sticks only in a node whose second material has kind 1.
    for (uint8_t second : {0x5, 0x6}) {
        p = Make(11);
        ObjectContact(p, &creature->header, 0, 0, second);
        ParticleHitObject(p);
        EXPECT_EQ((p->flags & PARTICLE_STUCK_OBJECT) != 0, second == 0x5) << int{second};
    }

    // 298 sticks once in a player's body.
    PlayerRecord* player = &g_Players.players[0];
    player->stuckProjectiles = 0;
    TypeAttributes* attributes = player->body.header.attributes;
    ASSERT_NE(attributes, nullptr);
    // The player's attribute flags are saved here and restored at the end, because the stick flag
    // is forced on for the test.
    const uint32_t saved = attributes->flags;
    attributes->flags |= 0x2000000u;
    for (int32_t shot = 0; shot < 2; ++shot) {
        p = Make(298);
        ObjectContact(p, &player->body.header, 0, 3);
        ParticleHitObject(p);
        EXPECT_EQ((p->flags & PARTICLE_STUCK_OBJECT) != 0, shot == 0) << shot;
    }
    EXPECT_EQ(player->stuckProjectiles, 1);
    attributes->flags = saved;
}

// Which projectiles stick in a creature that takes stuck projectiles, hit in a model node: types
// 2, 15, 86 and 294 always, 11 only in a node whose second material has kind 1, 298 and 306 only
// in a player (once), and no other type.
TEST_F(Impacts, OnlyTheStickingTypesStickInACreature)
{
    struct Case {
        int32_t type;
        uint8_t second;   // the node's second material byte
        bool sticks;
    } cases[] = {
        {2, 0, true},     {15, 0, true},     {86, 0, true},     {294, 0, true},   {11, 0x5, true},
        {11, 0x6, false}, {298, 0, false},   {306, 0, false},   {3, 0, false},    {14, 0, false},
        {85, 0, false},   {87, 0, false},    {293, 0, false},   {295, 0, false},
    };
    std::vector<datagen::EffectLayerSpec> layers;
    // Adds one layer per distinct type, so type 11, which appears twice in the cases, is loaded
    // once.
    for (const Case& c : cases) {
        bool listed = false;
        for (const datagen::EffectLayerSpec& l : layers) listed = listed || l.id == c.type;
        if (!listed) layers.push_back(Shot(c.type));
    }
    Load(layers, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    ASSERT_NE(creature, nullptr);
    creature->header.attributes->flags |= 0x2000000u;   // takes stuck projectiles
    for (const Case& c : cases) {
        ParticleSlot* p = Make(c.type, creature->header.position[0] - 3.0f, 15.0f);
        ASSERT_NE(p, nullptr) << c.type;
        ObjectContact(p, &creature->header, 0, 0, c.second);
        ParticleHitObject(p);
        EXPECT_EQ((p->flags & PARTICLE_STUCK_OBJECT) != 0, c.sticks) << "type " << c.type << ", second material " << int{c.second};
        if ((p->flags & PARTICLE_STUCK_OBJECT) != 0) {
            EXPECT_EQ(p->target, &creature->header) << c.type;
        }
    }
    // 306 sticks in a player's body, once.
    PlayerRecord* player = &g_Players.players[0];
    player->stuckProjectiles = 0;
    TypeAttributes* attributes = player->body.header.attributes;
    ASSERT_NE(attributes, nullptr);
    const uint32_t saved = attributes->flags;
    attributes->flags |= 0x2000000u;
    // Two shots at the same player body: only the first sticks.
    for (int32_t shot = 0; shot < 2; ++shot) {
        ParticleSlot* p = Make(306);
        ObjectContact(p, &player->body.header, 0, 3);
        ParticleHitObject(p);
        EXPECT_EQ((p->flags & PARTICLE_STUCK_OBJECT) != 0, shot == 0) << shot;
    }
    attributes->flags = saved;
}

TEST_F(Impacts, ShaftsStickInStaticGeometryAndDecalsMarkSomeMaterials)
{
    datagen::EffectLayerSpec spear = Shot(15);
    spear.flags = EFFECT_DECAL;
    spear.wallResponse = 1;
    datagen::EffectLayerSpec bullet = Shot(18);
    bullet.flags = EFFECT_DECAL;
    bullet.wallResponse = 1;
    datagen::EffectLayerSpec plain = Shot(19);
    plain.wallResponse = 1;
    Load({spear, bullet, plain});
    StaticObject wall{};
    wall.header.objectClass = OBJECT_STATIC;
    wall.header.attributes = &g_ParticleAttributes;
    // The wall's impact material, computed once. It decides below whether the decal-flagged shot
    // may leave a mark.
    const int32_t material = ObjectImpactMaterial(&wall.header);

    // Run twenty times; the checks accept any back-out distance in 0..49.92, so every run must
    // land inside that range.
    for (int32_t i = 0; i < 20; ++i) {
        ParticleSlot* p = Make(15);
        ObjectContact(p, &wall.header, -1);
        const float contact[3] = {p->header.position[0], p->header.position[1], p->header.position[2]};
        ParticleHitStaticObject(p);
        ASSERT_TRUE(Alive(p));
        EXPECT_TRUE(p->flags & PARTICLE_STUCK_SURFACE);
        // A shaft stuck in static geometry has quiver 127.
        EXPECT_EQ(p->quiver, 127);
        // Backed out 0..49.92 along the flight, then 1.024 out along the normal (z).
        const float speed = std::sqrt(125.0f);
        // Divides the y change by the flight direction's y component, -0.894, to get the distance
        // moved along the flight. For example, y rising by 8.944 gives back = -10, so z must be
        // contact z - 4.47 + 1.024 ≈ contact z - 3.45.
        const float back = (p->header.position[1] - contact[1]) / (-10.0f / speed);
        EXPECT_GE(back, -49.92f - 1e-3f);
        EXPECT_LE(back, 1e-3f);
        EXPECT_NEAR(p->header.position[2], contact[2] + back * 5.0f / speed + 1.024f, 1e-3f);
    }

    // Decals (one a frame): materials 0, 2 and 3 with the decal flag only; the bullet and the
    // plain shot end on their stop response.
    const bool marks = material == 0 || material == 2 || material == 3;
    for (int32_t id : {18, 19}) {
        // decalThisFrame is reset before each shot, because decals are placed at most one a frame.
        g_RenderEffects.decalThisFrame = 0;
        // A placed decal takes one entry from the free list, so the count drops by exactly 1 when
        // a mark is made.
        const int32_t freeBefore = g_RenderEffects.freeDecals.count;
        ParticleSlot* p = Make(id);
        ObjectContact(p, &wall.header, -1);
        ParticleHitStaticObject(p);
        EXPECT_FALSE(Alive(p));
        EXPECT_EQ(freeBefore - g_RenderEffects.freeDecals.count, marks && id == 18 ? 1 : 0) << id;
    }
}

// A shot of a marking effect that strikes the level's own surfaces (the sim strip's outer wall at
// x 0, its floor) leaves a mark there, just off the surface and facing back along the shot, and the
// view's pass draws it: its matrix follows the decals' set-up list in the frame's display list. A
// shot without the mark flag, or one striking a surface of material 1, leaves none.
TEST_F(Impacts, AMarkingShotMarksTheLevelSurfaceItStrikes)
{
    datagen::EffectLayerSpec marking = Shot(18);
    marking.flags = EFFECT_DECAL;
    marking.wallResponse = 1;
    marking.floorResponse = 1;
    datagen::EffectLayerSpec plain = Shot(19);
    plain.wallResponse = 1;
    plain.floorResponse = 1;
    Load({marking, plain});
    RegionInfo* info = RegionInfoOf(&g_WorldState, RegionAt(10.0f, SIM_Z));
    ASSERT_NE(info, nullptr);
    struct Case {
        int32_t id;
        float velocity[3];
        uint8_t material;
        bool marks;
        int32_t axis;          // where the mark lies: 2.048 off the surface on this axis
        float surface;
    };
    const Case cases[] = {
        {18, {-600.0f, 0.0f, 0.0f}, 0, true, 0, 0.0f},    // into the west wall
        {18, {0.0f, -600.0f, 0.0f}, 2, true, 1, 0.0f},    // down onto the floor
        {19, {-600.0f, 0.0f, 0.0f}, 0, false, 0, 0.0f},   // no mark flag
        {18, {-600.0f, 0.0f, 0.0f}, 1, false, 0, 0.0f},   // a material that takes no mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " material " << int{c.material} << " axis " << c.axis);
        // Each case starts with fresh render effects, so a decal bucket's head can only be this
        // case's mark.
        InitRenderEffects(&g_RenderEffects);
        // Both materials are set, so the west wall and the floor carry the same material in each
        // case.
        info->materialA = info->materialB = c.material;
        ParticleSlot* p = Make(c.id, 10.0f, 20.0f);
        ASSERT_NE(p, nullptr);
        // A speed of 600 along -x or -y sends the shot from (10, 20) into the wall at x 0 or the
        // floor at y 0. At most ten frames are stepped before the shot must have ended.
        std::memcpy(p->velocity, c.velocity, sizeof p->velocity);
        for (int32_t f = 0; f < 10 && Alive(p); ++f) Step(1);
        ASSERT_FALSE(Alive(p)) << "the shot ends on the surface";
        // Decals are kept in buckets by material, so the mark for material c.material is the head
        // of that bucket.
        const DecalRecord* mark = static_cast<const DecalRecord*>(g_RenderEffects.decalBuckets[c.material].head);
        ASSERT_EQ(mark != nullptr, c.marks);
        if (!c.marks) continue;
        EXPECT_NEAR(mark->matrix[12 + c.axis], c.surface + 2.048f, 0.05f) << "just off the surface it struck";

        // One more step is recorded into a 20000-command display list, which is then trimmed to
        // the commands actually written.
        std::vector<DisplayListCommand> list(20000);
        DisplayListOpen(list.data(), static_cast<int32_t>(list.size()));
        Step(1);
        list.resize(static_cast<size_t>(DisplayListPosition() - list.data()));
        DisplayListClose();
        size_t setup = list.size();
        // Finds the first call to the decals' set-up list. The mark's matrix must appear after it.
        for (size_t i = 0; i < list.size() && setup == list.size(); ++i)
            if (list[i].w0 == DL_CALL && list[i].w1 == Addr32(DecalSetupList())) setup = i;
        ASSERT_LT(setup, list.size()) << "the view's pass draws the decals";
        bool drawn = false;
        for (size_t i = setup; i < list.size(); ++i) drawn = drawn || (list[i].w0 == 0x00400201 && list[i].w1 == Addr32(mark->matrix));
        EXPECT_TRUE(drawn) << "the mark's matrix after the decals' set-up";
    }
    // Resets the region materials and the render effects, so later tests start with material 0 and
    // no marks.
    info->materialA = info->materialB = 0;
    InitRenderEffects(&g_RenderEffects);
}

// ---- Level events ---------------------------------------------------------------------------------
TEST_F(Impacts, PlayersProjectilesFireTheLevelEventsOfWhatTheyHit)
{
    Load({Shot(86), Shot(5), Shot(8)}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    PlayerRecord* player = &g_Players.players[0];
    ActorRecord beast{};
    beast.header.objectClass = OBJECT_ACTOR;
    CollisionRegion* region = RegionAt(100.0f, SIM_Z);
    struct Case {
        int32_t type;
        uint32_t regionBit;
        uint32_t instanceBit;
    };
    // Each projectile type sets its own bits: 86 uses region 16 and instance 8, 5 uses 8 and 4,
    // and 8 uses 32 and 16.
    const Case cases[] = {{86, 16, 8}, {5, 8, 4}, {8, 32, 16}};
    for (const Case& c : cases) {
        for (ObjectHeader* owner : {&player->body.header, &beast.header}) {
            SCOPED_TRACE(testing::Message() << c.type << (owner == &beast.header ? " creature's" : " player's"));
            // The single region event is keyed by the struck region's group, and the instance
            // event by the creature's index in levelActors.
            int32_t keys[1] = {region->group};
            LevelEvent regionEvent{};
            regionEvent.triggerMask = c.regionBit;
            int32_t instanceKeys[1] = {static_cast<int32_t>(creature - g_WorldState.levelActors)};
            LevelEvent instanceEvent{};
            instanceEvent.triggerMask = c.instanceBit;
            // The world's event tables point at these stack locals for one iteration only.
            g_WorldState.regionEventKeys = keys;
            g_WorldState.regionEvents = &regionEvent;
            g_WorldState.regionEventCount = 1;
            g_WorldState.instanceEventKeys = instanceKeys;
            g_WorldState.instanceEvents = &instanceEvent;
            g_WorldState.instanceEventCount = 1;
            ParticleSlot* p = Make(c.type, 100.0f, 20.0f, owner);
            CollisionResult& r = Contact();
            r.wallRegion = region;
            r.object = &creature->header;
            ParticleFireHitEvents(p);
            const bool players = owner == &player->body.header;
            // State bit 0x40 is set on both events only when the owner is the player's body, never
            // for the creature-owned shot.
            EXPECT_EQ((regionEvent.state & 0x40) != 0, players);
            EXPECT_EQ((instanceEvent.state & 0x40) != 0, players);
            // Zeroing the counts stops the world from reading these stack tables after the
            // iteration ends.
            g_WorldState.regionEventCount = 0;
            g_WorldState.instanceEventCount = 0;
        }
    }
}

} // namespace

// ---- Children ---------------------------------------------------------------------------------
TEST_F(Impacts, PiecesOf45And79StickInTheNodeTheirParentJustHit)
{
    datagen::EffectLayerSpec shot = Shot();
    // Every impact slot of SHOT spawns a 45 piece and every slot of 701 a 46 piece, so the piece
    // made by any hit is easy to find.
    for (auto& slot : shot.impact) slot.effect = 45;
    datagen::EffectLayerSpec other = Shot(701);
    for (auto& slot : other.impact) slot.effect = 46;
    Load({shot, other, Shot(45), Shot(46)}, {Place(T_CREATURE_A, SimGroupX(1), SIM_Z)});
    ActorRecord* creature = Placed(0);
    // The stick flag is cleared, so the shot itself cannot stick; only its piece can.
    creature->header.attributes->flags &= ~0x2000000u;   // the shot itself does not stick

    for (int32_t node : {0, -1}) {
        SCOPED_TRACE(node);
        ParticleSlot* p = Make(SHOT, creature->header.position[0] - 3.0f, 15.0f);
        ObjectContact(p, &creature->header, node, 2);
        ParticleHitObject(p);
        ParticleSlot* piece = nullptr;
        // Scans every slot for a live 45 piece and keeps the last one found.
        for (ParticleSlot& s : g_ParticleSystem->slots)
            if ((s.flags & PARTICLE_ALIVE) && s.header.typeIndex == 45) piece = &s;
        ASSERT_NE(piece, nullptr);
        // The piece sticks in the creature only when its parent struck node 0; with node -1 it
        // stays loose.
        EXPECT_EQ((piece->flags & PARTICLE_STUCK_OBJECT) != 0, node == 0);
        if (node == 0) {
            EXPECT_EQ(piece->target, &creature->header);
            EXPECT_EQ(piece->orientationMode, -4);
        }
    }
    // Another effect made by the same hit stays loose.
    ParticleSlot* p = Make(701, creature->header.position[0] - 3.0f, 15.0f);
    ObjectContact(p, &creature->header, 0, 2);
    ParticleHitObject(p);
    for (ParticleSlot& s : g_ParticleSystem->slots) {
        if ((s.flags & PARTICLE_ALIVE) && s.header.typeIndex == 46) {
            EXPECT_FALSE(s.flags & PARTICLE_STUCK_OBJECT);
        }
    }
}

TEST_F(Impacts, ASpriteDrawnAboutAnOffsetCentreStartsItsChildrenThere)
{
    Load({Shot(), Shot(46)});
    for (const float a0 : {0.0f, 12.0f}) {
        SCOPED_TRACE(a0);
        ParticleSlot* p = Make(SHOT, 100.0f, 40.0f);
        // The spawned particle must have no model (model below 0), so it is drawn as a sprite.
        ASSERT_LT(p->effect.model, 0);
        // angles[0] sets the distance of the centre offset. angles[2] of 0.9 turns it, so the
        // check below also shows that the turn keeps that distance.
        p->angles[0] = a0;
        p->angles[1] = 0.0f;
        p->angles[2] = 0.9f;
        const float from[3] = {p->header.position[0], p->header.position[1], p->header.position[2]};
        // Spawning one child of effect 46 must report one particle made.
        ASSERT_EQ(ParticleSpawnChild(p, 46, -1, 0), 1);
        ParticleSlot* child = nullptr;
        for (ParticleSlot& s : g_ParticleSystem->slots)
            if ((s.flags & PARTICLE_ALIVE) && s.header.typeIndex == 46) child = &s;
        ASSERT_NE(child, nullptr);
        // The offset keeps its length whatever turns it; none without one.
        const float dx = child->header.position[0] - from[0];
        const float dy = child->header.position[1] - from[1];
        const float dz = child->header.position[2] - from[2];
        // The child starts a0 away from the parent: on the parent for 0, and 12 units off for 12.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), a0, 1e-3f);
    }
}
