// state_test.cpp -- PlayerSetState's steps over the state table.
#include "player_fixture.h"

namespace {

// Stands in for the standing state's enter routine: moving goes on to walking.
void EnterStandingOrWalk(PlayerRecord* player, ActorRecord* body)
{
    // Sets state 3 from inside its own enter call, so the table case with id 2 and a nonzero move
    // ends in state 3 with answer 0.
    if (player->input.move != 0.0f) PlayerSetState(player, body, 3);
}

class PlayerStates : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // Saved before the swap so TearDown can restore exactly what the table held.
        savedEnter_ = g_PlayerStates[PLAYER_STATE_STAND].enter;
        g_PlayerStates[PLAYER_STATE_STAND].enter = EnterStandingOrWalk;
    }
    void TearDown() override
    {
        // Restored before the base TearDown so the table is whole again while the base fixture
        // cleans up.
        g_PlayerStates[PLAYER_STATE_STAND].enter = savedEnter_;
        PlayerTest::TearDown();
    }
    PlayerStateRoutine savedEnter_ = nullptr;
};

} // namespace

TEST_F(PlayerStates, SetStateFollowsTheRowsAndTheEndStateRule)
{
    struct Case {
        const char* what;
        Play play;
        int16_t from;
        int32_t id;
        float move;
        int32_t answer;
        int16_t state;
        uint32_t flags;
        int32_t animKey;
    };
    const Case cases[] = {
        {"split-screen end state keeps the player", Play::SplitScreen, 17, 2, 0.0f, 0, 17, 0x9999, 4242},
        {"split-screen end states lead to each other (game over plays key 1)", Play::SplitScreen, 17, 18, 0.0f, 1, 18, 0, 1},
        {"outside split-screen play the end state may be left", Play::Single, 17, 2, 0.0f, 1, 2, 0, 1},
        {"standing while moving goes on to walking", Play::Single, 5, 2, 1.0f, 0, 3, 0, 2010},
        {"jump takes its flags and key", Play::Single, 2, 4, 0.0f, 1, 4, PSTATE_JUMPING, 2030},
        {"riding takes the riding flag", Play::Network, 2, 33, 0.0f, 1, 33, PSTATE_RIDING, 2010},
        {"key 0 keeps the key (out of lives)", Play::Single, 2, 15, 0.0f, 1, 15, 0, 4242},
        {"key 0 keeps the key (statistics)", Play::Single, 2, 16, 0.0f, 1, 16, 0, 4242},
        {"key 0 keeps the key (final score)", Play::Single, 2, 17, 0.0f, 1, 17, 0, 4242},
        {"game over's own enter plays key 1", Play::Single, 2, 18, 0.0f, 1, 18, 0, 1},
        {"key 0 keeps the key (death cut-scene; without its data it ends at once: out of lives)", Play::Single, 2, 31,
         0.0f, 0, 15, 0, 4242},
        {"an id outside the table is refused", Play::Single, 2, 37, 0.0f, 0, 2, 0x9999, 4242},
    };
    // Each case seeds marker values (flags 0x9999, key 4242, clock 7.0) so a field the call leaves
    // alone is told apart from one it writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsePlay(c.play);
        p().state = c.from;
        p().stateFlags = 0x9999;
        p().animKey = 4242;
        p().stateTime = 7.0f;
        p().input.move = c.move;
        p().body.flags = ACTOR_PLAYER_BODY | ACTOR_DAZED;
        // The refused id 37 answers 0 and leaves all four markers as they were.
        EXPECT_EQ(PlayerSetState(&p(), &p().body, c.id), c.answer);
        EXPECT_EQ(p().state, c.state);
        EXPECT_EQ(p().stateFlags, c.flags);
        EXPECT_EQ(p().animKey, c.animKey);
        EXPECT_EQ(p().stateTime, c.state != c.from ? 0.0f : 7.0f) << "a state entered starts its clock";
        if (c.state != c.from) {
            // An enter routine that moved on leaves the state it entered as the previous one.
            EXPECT_EQ(p().previousState, c.id == 2 && c.move != 0.0f ? 2 : (c.state != c.id ? c.id : c.from));
            EXPECT_EQ(p().body.flags & ACTOR_DAZED, 0u) << "the daze bit goes with any state change";
            EXPECT_EQ(p().previousStateFlags, 0x9999u);
        }
    }
}

// The body others see: the single-player body alone; elsewhere the character's model from the
// characters' table by the character record's model index (the number itself without a record of
// a player character), and the chosen-player model for the chosen player of a split-screen match.
TEST_F(PlayerStates, BodyModelComesFromTheCharactersTable)
{
    // The same attributes object stands in for the character record in every case; only its
    // typeWord changes, carrying the model index.
    TypeAttributes character{};
    character.objectClass = CLASS_PLAYER;
    PlayerControlRecord control{};
    struct Case {
        const char* what;
        Play play;
        int32_t modelIndex;   // the character record's word +12; -1 no player record
        int32_t number;       // the player's character
        uint8_t chosen;
        int32_t model;
    };
    const Case cases[] = {
        {"single player", Play::Single, 5, 5, 0, BODY_MODEL_SINGLE_PLAYER},
        {"network, character 0", Play::Network, 0, 0, 0, 1120},
        {"network, character 9", Play::Network, 9, 9, 0, 1120},
        {"network, character 10", Play::Network, 10, 10, 0, 1121},
        {"network, character 11", Play::Network, 11, 11, 0, 1122},
        {"network: the record's index, not the number", Play::Network, 11, 3, 0, 1122},
        {"network without a character record: the number", Play::Network, -1, 10, 0, 1121},
        {"network, a number outside the table", Play::Network, -1, 40, 0, 1120},
        {"split screen", Play::SplitScreen, 10, 10, 0, 1121},
        {"split screen, the chosen player", Play::SplitScreen, 10, 10, 1, CHOSEN_BODY_MODEL},
    };
    // The loop points the body's attributes and the control at locals of this test, so the
    // originals are kept and put back at the end.
    TypeAttributes* saved = p().body.header.attributes;
    PlayerControlRecord* savedControl = p().control;
    for (const Case& c : cases) {
        UsePlay(c.play);
        character.typeWord = static_cast<int16_t>(c.modelIndex);
        // A modelIndex of -1 leaves no record, so the model comes from the number instead: number
        // 10 gives 1121, and 40, outside the table, gives 1120.
        p().body.header.attributes = c.modelIndex >= 0 ? &character : nullptr;
        p().character = c.number;
        control.chosen = c.chosen;
        // The chosen flag is read through the player's control, so it is set again each case
        // before the call.
        p().control = &control;
        EXPECT_EQ(PlayerBodyModel(&p()), c.model) << c.what;
    }
    p().body.header.attributes = saved;
    p().control = savedControl;
}
