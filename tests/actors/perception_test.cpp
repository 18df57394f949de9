// perception_test.cpp -- perception, damage and drops: impact materials, the yaw to a point, the
// line of fire of players, creatures and turrets, item drops alone and in network games, the
// sight test leaving the looker as it was, and loop sounds.
#include <cmath>
#include <cstring>

#include "audio/soundengine.h"
#include "multiplayer/netsettings.h"
#include "player/weapons.h"
#include "sim_world.h"

namespace {

// Each case sets only the class and type id on a zeroed record, so the material comes from the
// type id alone. Several ids share one material: 9, 100 and 1121 all give 4, and 7, 21 and 101 all
// give 3.
TEST(Perception, ImpactMaterialsByTypeId)
{
    struct Case {
        int16_t id;
        int32_t material;
    } cases[] = {{1, 0}, {6, 2}, {9, 4}, {100, 4}, {1121, 4}, {20, 9}, {7, 3}, {21, 3}, {101, 3}, {12, 5}};
    for (const Case& c : cases) {
        ActorRecord a{};
        a.header.objectClass = OBJECT_ACTOR;
        a.typeId = c.id;
        EXPECT_EQ(ObjectImpactMaterial(&a.header), c.material) << c.id;
    }
}

TEST(Perception, YawToAPointIsSignedAndZeroAtTheActor)
{
    // The zeroed record puts the actor at the origin. Points 100 units out are measured from
    // there.
    ActorRecord a{};
    a.yaw = 0.3f;
    // With this yaw the facing is (-sin yaw, -cos yaw) in x and z, so yaw 0 faces -z.
    const float fx = -std::sin(a.yaw);
    const float fz = -std::cos(a.yaw);
    EXPECT_NEAR(ActorYawToPoint(&a, 100.0f * fx, 0.0f, 100.0f * fz), 0.0f, 1e-3f) << "straight ahead";
    // (fz, -fx) and its negation are the two perpendiculars to the facing, a quarter turn either
    // way. The result should be about pi/2 in size with opposite signs.
    const float left = ActorYawToPoint(&a, 100.0f * fz, 0.0f, -100.0f * fx);
    const float right = ActorYawToPoint(&a, -100.0f * fz, 0.0f, 100.0f * fx);
    EXPECT_NEAR(std::fabs(left), MATH_PI / 2, 1e-3f);
    EXPECT_FLOAT_EQ(left, -right) << "the two sides have opposite signs";
    EXPECT_NEAR(std::fabs(ActorYawToPoint(&a, -100.0f * fx, 0.0f, -100.0f * fz)), MATH_PI, 1e-3f);
    // Only x and z count: a point straight above the actor gives exactly 0, not a tiny angle.
    EXPECT_EQ(ActorYawToPoint(&a, 0.0f, 50.0f, 0.0f), 0.0f) << "the actor's own position";
    // A point on the actor itself must still give a number and not NaN.
    EXPECT_FALSE(std::isnan(ActorYawToPoint(&a, 0.0f, 0.0f, 0.0f)));
    // The side a quarter turn to the left is where the facing turns with a growing yaw.
    ActorRecord turned = a;
    turned.yaw = a.yaw + 0.5f;
    const float x = -std::sin(turned.yaw) * 100.0f;
    const float z = -std::cos(turned.yaw) * 100.0f;
    // A point along the facing of yaw + 0.5 gives +0.5, so a positive result means the point lies
    // toward a growing yaw.
    EXPECT_NEAR(ActorYawToPoint(&a, x, 0.0f, z), 0.5f, 1e-3f);
}

// ---- Line of fire -----------------------------------------------------------------------------------
class LineOfFire : public SimWorld {
protected:
    void SetUp() override
    {
        SimWorld::SetUp();
        // The target at the plain group's middle; the shooter 60 units along -z, facing it (yaw pi).
        LoadSim(SimCartridge({Place(T_CREATURE_A, 30.0f, 40.0f), Place(T_CREATURE_B, 30.0f, 10.0f)}));
        // Placed follows placement order, so the target is the first creature placed and the
        // shooter the second.
        target = Placed(0);
        shooter = Placed(1);
        target->header.position[2] = 100.0f;
        shooter->header.position[2] = 40.0f;
        // At yaw pi the facing is (-sin pi, -cos pi) = (0, 1), pointing +z from z 40 to the target
        // at z 100.
        shooter->yaw = MATH_PI;
        // Identity quaternion with w last, so no ground tilt changes the aim.
        shooter->groundQuat[0] = shooter->groundQuat[1] = shooter->groundQuat[2] = 0.0f;
        shooter->groundQuat[3] = 1.0f;
    }
    // The result is signed by the side the target should step to. Callers that only test firing
    // compare its absolute value.
    int32_t Fire() { return ActorInLineOfFire(target, &target->ai, &shooter->header, 0.5f); }
    ActorRecord* target = nullptr;
    ActorRecord* shooter = nullptr;
};

TEST_F(LineOfFire, RangedKeysTurretStateAndSides)
{
    struct Case {
        int16_t key;
        int32_t fires;
    } keys[] = {{4299, 0}, {4300, 1}, {4554, 1}, {4555, 0}};
    for (const Case& c : keys) {
        shooter->ai.AnimKey = c.key;
        EXPECT_EQ(std::abs(Fire()), c.fires) << c.key;
    }
    // With no shooter there is no line of fire.
    EXPECT_EQ(ActorInLineOfFire(target, &target->ai, nullptr, 0.5f), 0);
    // Which side: a target a little to one side of the line of fire steps away that side.
    shooter->ai.AnimKey = 4400;
    // x 34 and x 26 mirror each other about the shooter's x of 30. The two side values must be
    // opposite and non-zero.
    target->header.position[0] = 34.0f;
    const int32_t side = Fire();
    target->header.position[0] = 26.0f;
    EXPECT_EQ(Fire(), -side);
    EXPECT_NE(side, 0);
    target->header.position[0] = 30.0f;
    // Outside the cone: nothing.
    shooter->yaw = MATH_PI - 1.0f;
    EXPECT_EQ(Fire(), 0);
    shooter->yaw = MATH_PI;
    // A target facing 90 degrees away from the shooter is never in line.
    target->yaw = MATH_PI / 2;
    EXPECT_EQ(Fire(), 0);
    target->yaw = 0.0f;
    EXPECT_NE(Fire(), 0);
    // A turret fires only in state 63.
    TypeAttributes turret = *shooter->header.attributes;
    turret.objectClass = CLASS_TURRET;
    TypeAttributes* creature = shooter->header.attributes;
    shooter->header.attributes = &turret;
    shooter->ai.State = 62;
    EXPECT_EQ(Fire(), 0);
    shooter->ai.State = 63;
    EXPECT_NE(Fire(), 0);
    shooter->header.attributes = creature;
}

TEST_F(LineOfFire, APlayerFiresOnlyWithAmmunitionAndTheButtonHeld)
{
    PlayerRecord* player = PlayersFirst(&g_Players);
    ASSERT_NE(player, nullptr);
    ActorRecord* body = &player->body;
    body->header.position[0] = 30.0f;
    body->header.position[1] = 0.0f;
    body->header.position[2] = 40.0f;
    body->yaw = MATH_PI;
    body->groundQuat[0] = body->groundQuat[1] = body->groundQuat[2] = 0.0f;
    body->groundQuat[3] = 1.0f;
    // The view is cleared so only the body's position and yaw set up the shot.
    player->view = nullptr;
    // The first weapon that uses ammunition.
    int32_t weapon = 0;
    int32_t type = -1;
    // The loop steps past the weapon it finds, which is why the index is decremented below.
    for (; weapon < WEAPON_COUNT && type < 0; ++weapon) {
        const AmmoChoice ammo = WeaponAmmoSpec(player, weapon);
        // The first 16-bit field of the ammo spec is used as the index into the player's ammo
        // counts.
        if (ammo.spec) type = *reinterpret_cast<const int16_t*>(ammo.spec);
    }
    ASSERT_GE(type, 0);
    player->currentWeapon = static_cast<int16_t>(--weapon);
    for (int32_t held : {0, 1}) {
        for (int16_t count : {0, 5}) {
            player->fireHold = held;
            player->ammo[type] = count;
            // The expected result is built from WeaponAmmoCount, so a zero count or a released
            // button must both give no fire.
            const int32_t fires = WeaponAmmoCount(player, weapon) >= 1 && held ? 1 : 0;
            EXPECT_EQ(std::abs(ActorInLineOfFire(target, &target->ai, &body->header, 0.5f)), fires)
                << "held " << held << " count " << count;
        }
    }
}

// ---- Drops ---------------------------------------------------------------------------------------------
class Drops : public SimWorld {
protected:
    void SetUp() override
    {
        SimWorld::SetUp();
        LoadSim(SimCartridge({Place(T_CREATURE_A, 30.0f, 30.0f)}));
        victim = Placed(0);
        StandInClear();
    }
    void TearDown() override
    {
        // Cases change the client flag and the pickup switches. These are globals, so they go back
        // to defaults before the world is torn down.
        g_NetClient = 0;
        g_NetGame.pickupFlags = NET_PICKUP_HEALTH | NET_PICKUP_RELICS;
        SimWorld::TearDown();
    }
    int32_t Items() const { return SimpleCount(); }
    static int32_t SimpleCount()
    {
        int32_t n = 0;
        // Only the active list is walked, so items already freed are not counted.
        for (const SimpleInstance* s = g_WorldState.simples.activeHead; s; s = s->next) ++n;
        return n;
    }
    ActorRecord* victim = nullptr;
};

TEST_F(Drops, OnceByTheDoneBitFromBothTables)
{
    // Three bits from the first table and one from the second give four items, one per set bit.
    // The done bit is then set in the actor's flags.
    ActorDropItems(victim, &victim->ai, AI_ITEMS_DROPPED, 0x1 | 0x40 | 0x80000000u, 0x1);
    EXPECT_EQ(Items(), 4);
    EXPECT_NE(victim->ai.Flags & AI_ITEMS_DROPPED, 0u);
    // The done bit is already set, so this call drops nothing even with a bit set in the mask.
    ActorDropItems(victim, &victim->ai, AI_ITEMS_DROPPED, 0x1, 0x1);
    EXPECT_EQ(Items(), 4) << "the done bit stops a second drop";
    EXPECT_EQ(g_ItemDropTable[0].Item, 1701);
    EXPECT_EQ(g_ItemDropTable[31].Bit, 0x80000000u);
    EXPECT_EQ(g_ItemDropTable[31].Item, 3010);
    // The row at index ITEM_DROP_ROWS has a zero bit and marks the end of the table.
    EXPECT_EQ(g_ItemDropTable[ITEM_DROP_ROWS].Bit, 0u);
    EXPECT_EQ(g_ItemDropTable2[0].Item, 3011);
}

TEST_F(Drops, NetworkGamesDropFromTheServerWithTheNetworkMask)
{
    // All the cases below run as a network game.
    g_NetSessionOpen = 1;
    struct Case {
        const char* what;
        int32_t client;
        int32_t switches;
        uint32_t mask;
        bool second;          // from the second table
        uint32_t handle;
        int32_t items;
    } cases[] = {
        {"client", 1, 0x3, 0x1, false, 0, 0},
        {"second table", 0, 0x3, 0x1, true, 0, 0},
        {"masked bits", 0, 0x3, 0x70000000u | 0x500000 | 0x1800 | 0xF0, 0, 0, 0},
        {"health bits off", 0, 0x2, 0xF, false, 0, 0},
        {"health bits on", 0, 0x3, 0xF, false, 0, 4},
        {"kept bits", 0, 0x2, 0x80000000u | 0x100 | 0x200 | 0x10, false, 0, 3},
        {"one item with a handle", 0, 0x3, 0xF, false, 77, 1},
    };
    // In a network game a client drops nothing, and the second table drops nothing. The listed
    // masked bits drop nothing. The four low bits drop only when switch bit 0x1 is set. The four
    // kept bits give three items.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case frees every active item first, so the count starts from zero.
        for (SimpleInstance* s = g_WorldState.simples.activeHead; s;) {
            SimpleInstance* next = s->next;
            FreeSimpleInstance(s);
            s = next;
        }
        g_NetClient = c.client;
        g_NetGame.pickupFlags = static_cast<uint32_t>(c.switches);
        victim->networkHandle = c.handle;
        StandInClear();
        // The victim's world-object entry, which the dropped item of an object with a handle links to.
        const int32_t open = g_NetSessionOpen;
        g_NetSessionOpen = 1;
        WorldObjectsReset();
        WorldObjectEntry* entry = WorldObjectRegister(&victim->header, &victim->ai, 7);
        g_NetSessionOpen = open;
        // When the victim has a network handle, the four low bits give only one item. That item is
        // linked to the victim's world-object entry.
        DropItemsByMask(victim, &victim->ai, c.mask, c.second ? g_ItemDropTable2 : g_ItemDropTable);
        EXPECT_EQ(Items(), c.items);
        if (c.handle) {
            const SimpleInstance* item = reinterpret_cast<const SimpleInstance*>(WorldObjectGetLinked(entry));
            ASSERT_NE(item, nullptr);
            EXPECT_NE(item->flags & 0x8000, 0);
            EXPECT_NE(item->flags & 0x800, 0) << "health items are marked as such";
        }
    }
    // The handle and world-object table are cleared so later tests see neither.
    victim->networkHandle = 0;
    WorldObjectsReset();
}

// ---- Sight ----------------------------------------------------------------------------------------
TEST_F(SimWorld, SightTestLeavesTheLookerBitForBit)
{
    LoadSim(SimCartridge({Place(T_CREATURE_A, 30.0f, 30.0f), Place(T_CREATURE_B, 150.0f, 30.0f)}));
    ActorRecord* looker = Placed(0);
    ActorRecord* viewer = Placed(1);
    looker->velocity[0] = 3.0f;
    looker->current[2] = -1.0f;
    ObjectHeader stoodOn{};
    looker->standingOn = &stoodOn;
    ActorRecord before;
    // A raw byte copy of the whole record, so the checks below can compare memory exactly.
    std::memcpy(static_cast<void*>(&before), looker, sizeof before);
    // The looker's own header is passed as the object met, which must count as an unblocked view.
    const int32_t clear = ActorSightBlocked(&viewer->header, nullptr, &looker->header);
    EXPECT_EQ(clear, 0) << "meeting the viewer itself is a clear view";
    EXPECT_EQ(std::memcmp(&before.header, &looker->header, sizeof before.header), 0);
    EXPECT_EQ(std::memcmp(before.velocity, looker->velocity, sizeof before.velocity), 0);
    EXPECT_EQ(std::memcmp(before.current, looker->current, sizeof before.current), 0);
    // The object stood on is compared by pointer: the sight test must not change or clear it.
    EXPECT_EQ(looker->standingOn, &stoodOn);
    // A viewer under the floor: whatever the move meets, the looker is still as it was.
    viewer->header.position[1] = -300.0f;
    ActorSightBlocked(&viewer->header, nullptr, &looker->header);
    EXPECT_EQ(std::memcmp(&before.header, &looker->header, sizeof before.header), 0);
}

// ---- Loop sounds --------------------------------------------------------------------------------------
TEST_F(SimWorld, LoopSoundsKeepTheSameIdReplaceAnotherAndStayNullWhenFull)
{
    LoadSim(SimCartridge({Place(T_CREATURE_A, 30.0f, 30.0f)}));
    ActorRecord* a = Placed(0);
    SoundLoopList* loops = GetSoundLoops();
    // The pool is initialized from the shared record array before any loop is started.
    SoundLoopListInit(loops, g_SoundLoopRecords, SOUND_LOOP_RECORDS);
    ActorStartLoopSound(a, &a->ai, 40);
    SoundLoopRecord* first = a->ai.LoopSound;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->effectId, 40);
    // Starting the same effect id again keeps the same record instead of taking a new one.
    ActorStartLoopSound(a, &a->ai, 40);
    EXPECT_EQ(a->ai.LoopSound, first) << "the same id keeps its loop";
    ActorStartLoopSound(a, &a->ai, 41);
    ASSERT_NE(a->ai.LoopSound, nullptr);
    EXPECT_EQ(a->ai.LoopSound->effectId, 41);
    // The first record went back to the pool before the new one was taken.
    int32_t free = 0;
    // Only one record is in use after switching from 40 to 41, so the free list is one short of
    // the full pool.
    for (SoundLoopRecord* r = loops->free; r; r = r->next) ++free;
    EXPECT_EQ(free, SOUND_LOOP_RECORDS - 1);
    ActorStopLoopSound(a, &a->ai);
    EXPECT_EQ(a->ai.LoopSound, nullptr);
    // A full pool leaves the object silent.
    std::vector<SoundLoopRecord*> taken;
    while (SoundLoopRecord* r = SoundLoopStart(loops, 9, a->header.position, nullptr, -1)) taken.push_back(r);
    ActorStartLoopSound(a, &a->ai, 42);
    EXPECT_EQ(a->ai.LoopSound, nullptr);
    // The records taken above are released so the shared pool is not left empty.
    SoundLoopsRelease(loops);
}

} // namespace
