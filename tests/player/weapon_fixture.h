// weapon_fixture.h -- the scripted-input harness with first-person weapon models in the level:
// the chosen weapons' object types carry a model whose animations are still ones of two keys, so
// each state's animation finishes after a known couple of ticks.
#pragma once

#include <vector>

#include "actors/particles.h"
#include "datagen/sample.h"
#include "harness_fixture.h"
#include "multiplayer/multiplayer.h"
#include "player/weapons.h"

class WeaponHarness : public PlayerHarness {
protected:
    void TearDown() override
    {
        WeaponsRestore();
        g_BowDraw = 1.0f;
        PlayerHarness::TearDown();
    }

    // The harness level with models for the weapons listed (by weapon index) and object types
    // of the other ids (the scope's HUD items). With sampleModels the weapons get the sample
    // data's models (whose firearms fire through their firing animation's event).
    // Other rows stand in the level beside the player (creatures to strike).
    void LoadWith(const std::vector<int32_t>& weapons, const std::vector<int16_t>& otherIds = {},
                  bool sampleModels = false, const std::vector<datagen::InstanceRow>& others = {})
    {
        datagen::CartridgeSpec spec = Spec();
        spec.intelligence[T_PLAYER] = harness::Character();
        const std::array<float, 6> box = {-5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f};
        const std::vector<int32_t> keys = {20000, 20010, 20100, 20110, 20200, 20210, 20249, 675570};
        for (int32_t w : weapons) {
            datagen::ObjectTypeSpec t;
            t.id = g_Weapons[w]->objectId;
            t.objectIndex = sampleModels ? datagen::SampleWeaponModel(t.id, T_PROP)
                                         : datagen::AnimObjectIndex(box, T_PROP, 1.0f, keys);
            spec.objectTypes.push_back(t);
        }
        for (int16_t id : otherIds) {
            datagen::ObjectTypeSpec t;
            t.id = id;
            t.objectIndex = datagen::AnimObjectIndex(box, T_PROP, 1.0f, {100});
            spec.objectTypes.push_back(t);
        }
        datagen::LevelSpec level;
        level.name = "harness";
        level.collision = datagen::BuildCollisionEntry(harness::Mesh());
        std::vector<datagen::InstanceRow> rows = {Row(T_PLAYER, harness::START_X, 0, harness::START_Z)};
        rows.insert(rows.end(), others.begin(), others.end());
        level.animatedInstances = datagen::AnimatedInstancesEntry(rows);
        spec.levels = {level, Level("second", {Row(T_PLAYER, 22, 0, 22)})};
        LoadGame(spec);
        StartPlayerSounds();   // the engine notes the player's plays in its play log
        held_ = 0;
        ticks_ = 1.0f;
        trace_.clear();
        player_ = PlayersFirst(&g_Players);
        ASSERT_NE(player_, nullptr);
        StandInClear();
    }

    // One frame of the players and then of their weapon actors, as the world's tick runs them.
    void Frame(uint32_t buttons)
    {
        PlayerHarness::Frame(buttons);
        PlayersUpdateWeaponActors(&g_Players);
    }
    void Run(const std::vector<harness::Segment>& script)
    {
        for (const harness::Segment& s : script)
            for (int32_t f = 0; f < s.frames; ++f) Frame(s.buttons);
    }

    ActorRecord* weapon() { return &p().weaponActor; }
    int32_t WeaponState() { return p().weaponActor.ai.State; }

    // Gives the weapons (owned, each of its ammunition types filled to count).
    void Give(std::initializer_list<int32_t> weapons, int16_t count = 10)
    {
        for (int32_t w : weapons) {
            p().owned[w] = 1;
            for (const AmmoSpec* s : g_Weapons[w]->ammoSpecs)
                if (s != nullptr) p().ammo[s->ammoType] = count;
        }
    }

    // Frames until the current weapon is the one asked for (at most limit); the frames it took.
    int32_t RunUntilCurrent(int32_t weapon, uint32_t buttons = 0, int32_t limit = 60)
    {
        for (int32_t f = 0; f < limit; ++f) {
            if (p().currentWeapon == weapon) return f;
            Frame(buttons);
        }
        return -1;
    }
};
