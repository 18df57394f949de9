// player_fixture.h -- a fresh world per test (world_fixture.h), the game's kind of play chosen by
// two switches, and one zeroed player record whose body carries a character record of 100 points.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "player_sounds.h"
#include "support/quiet_sound_engine.h"
#include "audio/audio.h"
#include "base/gamewords.h"
#include "support/kept_global.h"
#include "support/standin.h"
#include "game/gamestate.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/playerstates.h"
#include "player/views.h"
#include "player/weapons.h"
#include "world/world_fixture.h"

enum class Play { Single, SplitScreen, Network };

class PlayerTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        UsePlay(Play::Single);
        g_GameState.settings.activeCheats = 0;
        g_GameState.paused = 0;
        g_PickupSilent = 0;
        g_CurrentLevelId = 1000;
        StartCache();
        // Pages the last test left open (the death and end states open theirs) lived in its cache.
        MenuListInit(&g_MenuPages);
        ViewsReset(&g_Views);
        ViewsInit(&g_Views, 1);
        WeaponsRestore();
        AmmoPickupsRestore();
        StandInClear();
        // The player's effects have programs: the engine notes their plays in its play log.
        StartPlayerSounds();
        SoundLoopListInit(GetSoundLoops(), g_SoundLoopRecords, SOUND_LOOP_RECORDS);
        // Phrases 300..399 (the pickups' and the player's) have slots: they queue.
        std::vector<uint32_t> phrases;
        for (uint32_t id = 300; id < 400; ++id) phrases.push_back(id);
        LoadQuietSpeechRuns(phrases);
        g_GameState.settings.speechVolume = 255;
        character_ = TypeAttributes{};
        character_.objectClass = CLASS_PLAYER;
        AttrSetWord(&character_, 24, 100);   // start health
        player_ = std::make_unique<PlayerRecord>();
        std::memset(static_cast<void*>(player_.get()), 0, sizeof(PlayerRecord));
        p().view = ViewAlloc(&g_Views);
        p().health = HEALTH_FULL;
        p().currentWeapon = -1;
        p().pendingWeapon = -1;
        p().ownTeamFlagType = -1;
        p().body.header.objectClass = OBJECT_ACTOR;
        p().body.header.attributes = &character_;
        p().body.flags = ACTOR_PLAYER_BODY;
        p().body.ai.Owner = player_.get();
    }

    void TearDown() override
    {
        UsePlay(Play::Single);
        g_PickupSilent = 0;
        WeaponsRestore();
        AmmoPickupsRestore();
        g_GameState.paused = 0;
        MenuCloseAll(&g_MenuPages);   // the pages the death and end states opened
        ViewsReset(&g_Views);   // the views' blocks go with the cache
        WorldTest::TearDown();
    }

    static void UsePlay(Play play)
    {
        g_GameState.settings.splitScreen = play == Play::SplitScreen ? 1 : 0;
        g_NetSessionOpen = play == Play::Network ? 1 : 0;
    }

    PlayerRecord& p() { return *player_; }

    // The player's view: its message lines (the newest line's text) and whether the pickups'
    // flash started on it; ClearView forgets both.
    int32_t Lines() { return p().view->messages.count; }
    std::string LastLine()
    {
        const auto* line = static_cast<const MessageLine*>(p().view->messages.tail);
        return line != nullptr ? line->text : "";
    }
    void ClearView()
    {
        ViewsClearMessages(&g_Views);
        p().view->flashState = 0;
    }
    bool Flashed()
    {
        const ViewRecord& v = *p().view;
        return v.flashState == 1 && v.flashMaximum == 128 && v.flashColour[0] == 50 && v.flashColour[1] == 50 &&
               v.flashColour[2] == 75 && v.flashIn == 0 && v.flashHold == 0 && v.flashOut == 2;
    }

    TypeAttributes character_{};
    std::unique_ptr<PlayerRecord> player_;
    // Clearing the players in a network game gives four death rows the network keys: the rows go
    // back as they were.
    KeptGlobal<PlayerStateRow> deathFire_{g_PlayerStates[PLAYER_STATE_DEATH_FIRE]};
    KeptGlobal<PlayerStateRow> deathSliding_{g_PlayerStates[PLAYER_STATE_DEATH_SLIDING]};
    KeptGlobal<PlayerStateRow> deathLiquid_{g_PlayerStates[PLAYER_STATE_DEATH_LIQUID]};
    KeptGlobal<PlayerStateRow> deathBottomless_{g_PlayerStates[PLAYER_STATE_DEATH_BOTTOMLESS]};
};
