// switches_test.cpp -- toggle switches, two-state devices with their re-arm timer and trigger
// points, and the required-item gate.
#include "actors/objectclasses.h"
#include "multiplayer/networld.h"
#include "object_world.h"
#include "player/pickups.h"

namespace {

// Every device spec below shares this type id; the placements pick a spec by its position in the
// list given to LoadObjects.
constexpr int16_t DEVICE_ID = 1650;
// The item the gate types ask for. The gate test gives the player two of it and expects one of
// them to be used up.
constexpr int32_t ITEM = 4100;

// The trigger points are stored as bytes, so the default -1 becomes 255, which the tests expect
// never to fire. Other values are read as a share out of 127 of the animation: 64 on a 20-key
// animation fires at about 10.08 ticks.
ObjectTypeSpec Device(uint8_t flags, float rearm, int8_t triggerFirst = -1, int8_t triggerSecond = -1)
{
    datagen::TypeAttributesBuilder a(CLASS_DEVICE);
    a.ClassFlags(flags).Float(datagen::DEVICE_REARM, rearm);
    a.Byte(datagen::DEVICE_TRIGGER_FIRST, static_cast<uint8_t>(triggerFirst));
    a.Byte(datagen::DEVICE_TRIGGER_SECOND, static_cast<uint8_t>(triggerSecond));
    return {DEVICE_ID, a, datagen::kDeviceModelKeys};
}

// An onAnim of 0 gives a switch with no on-animation, which the hiding test expects to become
// invisible and stop being updated once it is switched on.
ObjectTypeSpec Switch(int16_t id, uint8_t flags = 0, int16_t onAnim = 21020)
{
    datagen::TypeAttributesBuilder a(CLASS_SWITCH);
    a.ClassFlags(flags).Short(datagen::SWITCH_ANIM_ON, onAnim);
    return {id, a, datagen::kSwitchModelKeys};
}

// Reads the device member of the class area, so it means something only for device actors.
float RearmTimer(const ActorRecord* a)
{
    return a->ai.classArea.device.RearmTimer;
}

// Starts at the end of its animation: flagged, or already moved there.
bool AtEnd(const ActorRecord* a)
{
    // The keyCount > 2 guard keeps short animations from counting as finished. On a 20-key
    // animation, a time of 19 or more counts as the end.
    return (a->flags & ACTOR_START_AT_END) || (a->player.keyCount > 2 && a->player.time >= a->player.keyCount - 1);
}

bool Open(const ActorRecord* a)
{
    // A null region counts as closed. The trigger tests use an open region as the sign that the
    // device's event fired.
    return a->header.region && (a->header.region->flags & REGION_OPEN);
}

class Switches : public ObjectWorld {};

// ---- Devices ------------------------------------------------------------------------------------
TEST_F(Switches, TheRearmTimerOnlyGrowsAndRestartsTheTimeWhenNoneRan)
{
    LoadObjects({Device(0, 0.0f)}, {{0, 40.0f, SIM_Z}});
    ActorRecord* d = Placed(0);
    // A device loads in state 1, and reacting moves it to state 0, the state in which the re-arm
    // timer runs.
    React(d, 1);
    ASSERT_EQ(d->ai.State, 0);
    // A running timer is replaced only by a larger value or by 0, and TimeInState goes back to 0
    // only when no timer was running. For example, running 30 and set 20 stays 30, while running 0
    // and set 10 gives 10 with the time restarted.
    struct Case {
        float running, set;
        float timer;          // afterwards
        bool restarted;
    } cases[] = {
        {30.0f, 20.0f, 30.0f, false}, {30.0f, 30.0f, 30.0f, false}, {30.0f, 0.0f, 0.0f, false},
        {30.0f, 40.0f, 40.0f, false}, {0.0f, 10.0f, 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        d->ai.classArea.device.RearmTimer = c.running;
        d->ai.TimeInState = 5.0f;
        DeviceSetRearmTimer(d, c.set);
        EXPECT_FLOAT_EQ(RearmTimer(d), c.timer);
        EXPECT_FLOAT_EQ(d->ai.TimeInState, c.restarted ? 0.0f : 5.0f);
    }
}

TEST_F(Switches, TheRearmTimeIsReadAndSentInMilliseconds)
{
    g_NetSessionOpen = 1;
    LoadObjects({Device(0, 0.0f)}, {{0, 40.0f, SIM_Z}});
    ActorRecord* d = Placed(0);
    EXPECT_EQ(d->ai.State, 1);
    // The result is -1 while the device is in state 1, and 0 on entering state 0.
    EXPECT_EQ(DeviceRearmTicks(d), -1);
    React(d, 1);
    EXPECT_EQ(DeviceRearmTicks(d), 0);
    ASSERT_NE(WorldObjectEntryOf(&d->header), nullptr);
    EXPECT_EQ(WorldObjectEntryOf(&d->header)->state, 0) << "entering state 0 sends 0";
    struct Case {
        float timer, time;
        int32_t ms;
    } cases[] = {{10.01f, 10.0f, 1}, {30.0f, 0.0f, 2000}, {1.5f, 0.0f, 100}};
    // The result is timer minus TimeInState, at 1000/15 ms per tick: 30 ticks gives 2000 and 1.5
    // gives 100. The 0.01 ticks left in the first case reads as 1.
    for (const Case& c : cases) {
        d->ai.classArea.device.RearmTimer = c.timer;
        d->ai.TimeInState = c.time;
        EXPECT_EQ(DeviceRearmTicks(d), c.ms) << c.timer;
    }
    struct Sent {
        float ticks;
        int32_t ms;
    } sent[] = {{30.0f, 2000}, {0.01f, 0}, {1.5f, 100}};
    // Setting the timer puts the same conversion into the world object entry's state, except that
    // 0.01 ticks is expected to send 0.
    for (const Sent& s : sent) {
        d->ai.classArea.device.RearmTimer = 0.0f;
        DeviceSetRearmTimer(d, s.ticks);
        EXPECT_EQ(WorldObjectEntryOf(&d->header)->state, s.ms) << s.ticks;
    }
}

TEST_F(Switches, ADeviceRearmsAfterItsAnimationOnlyWithATime)
{
    LoadObjects({Device(0x1, 0.0f), Device(0x1, 30.0f), Device(0x0, 30.0f)},
                {{0, 40.0f, SIM_Z}, {1, 70.0f, SIM_Z}, {2, 100.0f, SIM_Z}});
    for (int32_t i = 0; i < 3; ++i) React(Placed(i), 1);
    // The state-0 animation plays 20 ticks, then the 30-tick timer runs.
    const int32_t back = StepUntil(Placed(1), 1, 200);
    // 20 ticks of state-0 animation plus the 30-tick timer make 50, with one frame of slack on
    // either side for when the timer starts and when the state is read.
    EXPECT_GE(back, 49);
    EXPECT_LE(back, 52);
    Step(150);
    // A re-arm time of 0 keeps the device in state 0, even with flag 0x1.
    EXPECT_EQ(Placed(0)->ai.State, 0) << "re-arm time 0 never returns";
    EXPECT_EQ(Placed(2)->ai.State, 0) << "without flag 0x1 no re-arm";
}

// A peer's re-arm time arrives with its age taken off, a little below the device's own; the
// device keeps it and announces nothing back (else the two would answer each other every frame).
TEST_F(Switches, ARearmTimeFromAPeerRunsOnAndIsNotAnnouncedBack)
{
    g_NetSessionOpen = 1;
    LoadObjects({Device(0x1, 30.0f)}, {{0, 40.0f, SIM_Z}});
    ActorRecord* d = Placed(0);
    React(d, 1);
    Step(25);   // the state-0 animation has looped: the 30-tick timer runs and is announced once
    ASSERT_EQ(d->ai.State, 0);
    ASSERT_FLOAT_EQ(RearmTimer(d), 30.0f);
    WorldObjectEntry* entry = WorldObjectEntryOf(&d->header);
    ASSERT_NE(entry, nullptr);
    // The change word puts the entry's index in the top 8 bits and the milliseconds in the low 24.
    // The 30-tick timer becomes 2000.
    EXPECT_EQ(WorldObjectNextChange(), static_cast<uint32_t>(WorldObjectIndex(entry)) << 24 | 2000u);
    // The timer is queued for sending just once, not again on each frame it runs.
    EXPECT_EQ(WorldObjectNextChange(), WORLD_CHANGE_NONE);
    const uint32_t word = static_cast<uint32_t>(WorldObjectIndex(entry)) << 24 | 2000u;
    WorldObjectApplyChange(word, 1, 100, nullptr);
    // 100 ms comes off the peer's 2000, and the 1900 ms left, at 0.015 ticks per ms, gives 28.5
    // ticks.
    ASSERT_FLOAT_EQ(RearmTimer(d), 1900 * 0.015f);
    Step(22);   // past another whole loop of the animation
    EXPECT_EQ(d->ai.State, 0);
    EXPECT_FLOAT_EQ(RearmTimer(d), 1900 * 0.015f);
    EXPECT_EQ(WorldObjectChangeCount(), 0) << "the peer's own time is not sent back";
    // The device comes back on the peer's shorter 28.5-tick timer, not on a restarted 30.
    const int32_t back = StepUntil(d, 1, 20);
    EXPECT_GE(back, 6);
    EXPECT_LE(back, 8) << "back in state 1 once the peer's time has run";
}

TEST_F(Switches, TheTriggerPointFiresAtItsShareOfTheAnimation)
{
    LoadObjects({Device(0, 0.0f, 64), Device(0, 0.0f, -1)}, {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}}, {}, true);
    ActorRecord* d = Placed(0);
    ASSERT_FALSE(Open(d));
    React(d, 1);
    React(Placed(1), 1);
    // The update reads the time the last frame reached: the first that is at 10.08 fires.
    float seen = 0.0f;
    float seenBefore = 0.0f;
    int32_t frames = 0;
    // A cap of 40 frames stops the loop if the trigger never fires. Two frames of time are kept so
    // the assertions can bracket the firing frame.
    while (!Open(d) && frames < 40) {
        seenBefore = seen;
        seen = d->player.time;
        Step(1);
        ++frames;
    }
    ASSERT_TRUE(Open(d));
    // The frame on which the region opened started at or past 64/127 of 20 keys (about 10.08), and
    // the frame before it had not reached that point.
    EXPECT_GE(seen, 64.0f / 127.0f * 20.0f);
    EXPECT_LT(seenBefore, 64.0f / 127.0f * 20.0f);
    Step(60);
    EXPECT_FALSE(Open(Placed(1))) << "T = -1 never fires";
}

TEST_F(Switches, TheActorLogShowsADeviceFiringItsEventOncePerPass)
{
    // The log file collects the actor log for the test. Counting one "fires event 6" over 60
    // frames shows one firing for a single pass.
    ActorLogFile log;
    LoadObjects({Device(0, 0.0f, 64), Device(0, 0.0f, -1)}, {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}}, {}, true);
    React(Placed(0), 1);
    React(Placed(1), 1);
    Step(60);
    ASSERT_TRUE(Open(Placed(0)));
    // Both were switched; only the one with a trigger point fires (T = -1 never does).
    EXPECT_EQ(log.Count("fires event 6"), 1u) << log.Text();
}

TEST_F(Switches, AOneAnimationModelFiresAtOnceAndSetUpFiresAtTheEnd)
{
    // With a single key, the 100/127 trigger point is reached on the first frame.
    ObjectTypeSpec single = Device(0, 0.0f, 100, 100);
    single.keys = {21010};
    LoadObjects({single, Device(0, 0.0f, 120, 120)}, {{0, 40.0f, SIM_Z}, {1, 100.0f, SIM_Z}}, {}, true);
    React(Placed(0), 1);
    Step(1);
    EXPECT_TRUE(Open(Placed(0)));
    // On a reload the device in state 0 fires its event while the level is set up and starts
    // at the end of its animation.
    React(Placed(1), 1);
    // Device 1 was left in state 0 before the reload. The test expects it to fire its event during
    // level setup, start at its last key and have looped at least once.
    Reload();
    ActorRecord* d = Placed(1);
    EXPECT_EQ(d->ai.State, 0);
    EXPECT_TRUE(Open(d));
    EXPECT_TRUE(AtEnd(d));
    EXPECT_GE(d->ai.LoopCount, 1);
}

// ---- Switches -----------------------------------------------------------------------------------
TEST_F(Switches, ASwitchLoadedOnStartsAtItsEndButTheReplayingTypes)
{
    // On-animations of 20 keys.
    LoadObjects({Switch(1600, 0, 21010), Switch(1611, 0, 21010), Switch(1614, 0, 21010)},
                {{0, 40.0f, SIM_Z}, {1, 70.0f, SIM_Z}, {2, 100.0f, SIM_Z}});
    // Each switch loads off (state 0), and reacting with 1 turns it on and sets its bit.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Placed(i)->ai.State, 0);
        React(Placed(i), 1);
        EXPECT_EQ(Bit(Placed(i)), 1);
    }
    Reload();
    EXPECT_EQ(Placed(0)->ai.State, 1);
    EXPECT_TRUE(AtEnd(Placed(0)));
    // Types 1611 and 1614 are restored as on but are expected not to start at the end of their
    // animation.
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(Placed(i)->ai.State, 1);
        EXPECT_FALSE(AtEnd(Placed(i))) << i;
    }
    // Reacting with 2 turns the restored switch off and clears its bit.
    React(Placed(0), 2);
    EXPECT_EQ(Placed(0)->ai.State, 0);
    EXPECT_EQ(Bit(Placed(0)), 0);
}

TEST_F(Switches, SwitchingOnHidesAsTheAttributesAsk)
{
    LoadObjects({Switch(1600, 0, 0), Switch(1601, 0x2), Switch(1612)},
                {{0, 40.0f, SIM_Z}, {1, 70.0f, SIM_Z}, {2, 100.0f, SIM_Z}});
    ActorRecord* noAnim = Placed(0);
    ActorRecord* hides = Placed(1);
    ActorRecord* goes = Placed(2);
    for (int32_t i = 0; i < 3; ++i) React(Placed(i), 1);
    Step(1);
    EXPECT_TRUE(Hidden(noAnim)) << "on-animation 0: invisible and not updated";
    EXPECT_TRUE(Shown(hides));
    // Type 1612 reaches state 2 after its on pass, and from then on it draws with FadeDraw.
    const int32_t gone = StepUntil(goes, 2, 40);
    ASSERT_GT(gone, 0);
    EXPECT_TRUE(Hidden(hides)) << "flag 0x2 hides after the on pass";
    EXPECT_TRUE(Shown(goes));
    EXPECT_EQ(goes->ai.Draw, FadeDraw);
    // It is still shown after 29 more ticks and hidden after 31, so it hides 30 ticks after
    // reaching state 2.
    Step(29);
    EXPECT_TRUE(Shown(goes));
    Step(2);
    EXPECT_TRUE(Hidden(goes)) << "1612 hides 30 ticks after going";
}

// ---- The gate -----------------------------------------------------------------------------------
TEST_F(Switches, TheGateAsksAPlayerInAnOffObjectForItsItem)
{
    // Three switch types: one asks for ITEM and shows message 5, one asks for ITEM with no
    // message, and one asks for no item.
    datagen::TypeAttributesBuilder gated(CLASS_SWITCH);
    gated.Short(datagen::GATE_ITEM, ITEM).Short(datagen::GATE_MESSAGE, 5);
    datagen::TypeAttributesBuilder silent(CLASS_SWITCH);
    silent.Short(datagen::GATE_ITEM, ITEM);
    LoadObjects({{1600, gated, datagen::kSwitchModelKeys}, {1601, silent, datagen::kSwitchModelKeys},
                 {1602, datagen::TypeAttributesBuilder(CLASS_SWITCH), datagen::kSwitchModelKeys}},
                {{0, 40.0f, SIM_Z}, {1, 70.0f, SIM_Z}, {2, 100.0f, SIM_Z}, {0, 130.0f, SIM_Z}});
    PlayerRecord* player = PlayersFirst(&g_Players);
    ObjectHeader* body = &player->body.header;
    const ListHeader& lines = g_Views.builtIn.messages;
    ActorRecord* sw = Placed(0);
    ActorRecord* other = Placed(3);
    other->ai.State = 0;

    // Each of these cases passes (returns 1) before any item check is made: no item asked, an
    // asker that is not a player, an object that is not an actor, and a switch that is not off.
    EXPECT_EQ(ObjectCheckRequiredItem(Placed(2), body), 1) << "no item asked";
    EXPECT_EQ(ObjectCheckRequiredItem(sw, &Placed(1)->header), 1) << "not a player";
    StaticObject wall{};
    EXPECT_EQ(ObjectCheckRequiredItem(sw, &wall.header), 1) << "not an actor";
    sw->ai.State = 1;
    EXPECT_EQ(ObjectCheckRequiredItem(sw, body), 1) << "not off";
    sw->ai.State = 0;

    // A refusal returns 0 and posts the level's message 5 for 4 × 15 = 60 ticks.
    EXPECT_EQ(ObjectCheckRequiredItem(sw, body), 0);
    ASSERT_EQ(lines.count, 1);
    EXPECT_STREQ(static_cast<const MessageLine*>(lines.tail)->text, LevelMessageText(5));
    EXPECT_FLOAT_EQ(static_cast<const MessageLine*>(lines.tail)->holdTime, 4.0f * 15.0f);
    EXPECT_EQ(ObjectCheckRequiredItem(sw, body), 0);
    EXPECT_EQ(lines.count, 1) << "a repeated refusal replaces its line";
    EXPECT_EQ(ObjectCheckRequiredItem(other, body), 0);
    EXPECT_EQ(lines.count, 2) << "another object has its own line";
    EXPECT_EQ(ObjectCheckRequiredItem(Placed(1), body), 0);
    EXPECT_EQ(lines.count, 2) << "message 0 is silent";

    PlayerGiveItem(player, ITEM);
    PlayerGiveItem(player, ITEM);
    // With the item held, the check passes and uses up one of the two copies given.
    EXPECT_EQ(ObjectCheckRequiredItem(sw, body), 1);
    EXPECT_EQ(PlayerItemCount(player, ITEM), 1) << "one is used";
}

} // namespace
