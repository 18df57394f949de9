// props_test.cpp -- animated props: the idle chosen after a one-off animation, looping keys,
// hiding that survives a reload, and the shared reskin.
#include "actors/objectclasses.h"
#include "object_world.h"

namespace {

// The type id that every prop spec here carries.
constexpr int16_t PROP_ID = 1680;

// Sets only the start key. The given keys become the model's animation keys.
ObjectTypeSpec Prop(int32_t startKey, std::vector<int32_t> keys)
{
    datagen::TypeAttributesBuilder a(CLASS_PROP);
    a.Word(datagen::PROP_START_KEY, static_cast<uint32_t>(startKey));
    return {PROP_ID, a, std::move(keys), 2};
}

class Props : public ObjectWorld {};

TEST_F(Props, AFinishedOneOffPicksAnIdleTheModelHas)
{
    constexpr int32_t N = 8;
    std::vector<PlacedObject> placed;
    for (int32_t i = 0; i < N; ++i) placed.push_back({0, 20.0f + 20.0f * static_cast<float>(i), SIM_Z});
    placed.push_back({1, 200.0f, SIM_Z});
    placed.push_back({2, 220.0f, SIM_Z});
    // Type 0 has idle keys 1 and 3 and starts on 4000. Type 1 has neither idle key. Type 2 starts
    // on 6000.
    LoadObjects({Prop(4000, {1, 3, 4000}), Prop(4000, {4000, 4001}), Prop(6000, {6000})}, placed);
    for (int32_t i = 0; i < N; ++i) EXPECT_EQ(PropCurrentAnim(Placed(i)), 4000);
    // Forty frames are enough for the one-off key 4000 to finish on every copy.
    Step(40);
    for (int32_t i = 0; i < N; ++i) {
        const int32_t key = PropCurrentAnim(Placed(i));
        // Eight copies check that every pick, whichever it is, is an idle key the model actually
        // has.
        EXPECT_TRUE(key == 1 || key == 3) << key;
    }
    EXPECT_EQ(PropCurrentAnim(Placed(N)), 1) << "no idle keys: key 1";
    EXPECT_EQ(PropCurrentAnim(Placed(N + 1)), 6000) << "a key outside 4000..5024 loops";
    EXPECT_EQ(PropCurrentAnim(Placed(N + 1)), Placed(N + 1)->ai.AnimKey);
}

TEST_F(Props, HidingSurvivesAReloadAndShowingUndoesIt)
{
    LoadObjects({Prop(6000, {6000})}, {{0, 40.0f, SIM_Z}, {0, 80.0f, SIM_Z}});
    // Reaction 2 hides the prop and reaction 3 shows it. The reloads check that each of these
    // choices outlasts a Reload, while the untouched second prop stays shown.
    React(Placed(0), 2);
    EXPECT_TRUE(Hidden(Placed(0)));
    Reload();
    EXPECT_TRUE(Hidden(Placed(0)));
    EXPECT_TRUE(Shown(Placed(1)));
    React(Placed(0), 3);
    EXPECT_TRUE(Shown(Placed(0)));
    Reload();
    EXPECT_TRUE(Shown(Placed(0)));
    // Reaction 1 with key 4001 switches the prop to that animation, and its Bit stays 0.
    React(Placed(1), 1, 4001);
    EXPECT_EQ(PropCurrentAnim(Placed(1)), 4001);
    EXPECT_EQ(Bit(Placed(1)), 0);
}

TEST_F(Props, AReskinChangesEveryPropOfTheEntry)
{
    LoadObjects({Prop(6000, {6000})}, {{0, 40.0f, SIM_Z}, {0, 80.0f, SIM_Z}});
    // The reskin is sent to the first prop only. The second prop reading the same values shows
    // that the change lands on the shared attributes of the entry.
    React(Placed(0), 8, 0x0102);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Placed(i)->header.attributes->byte14, 2);
        EXPECT_EQ(Placed(i)->header.attributes->byte16, 2);
    }
}

} // namespace
