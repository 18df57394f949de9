// split_fixture.h -- the movement harness level played by a split-screen pair: two players on pads 0 and
// 1 with control records 1 and 2, each with a view, and the level's warp destinations as the test
// gives them.
#pragma once

#include <vector>

#include "harness_fixture.h"
#include "hub_objectives.h"
#include "menus/menus.h"
#include "player/netcalls.h"

class SplitHarness : public PlayerHarness {
protected:
    void SetUp() override
    {
        PlayerHarness::SetUp();
        g_GameState.match = SplitScreenMatch{};
        g_GameState.match.timeLeft = -1.0f;
        g_GameState.levelArgument = 1000;
        SetHubsDone(0);
    }

    void TearDown() override
    {
        g_GameState.match = SplitScreenMatch{};
        g_GameState.settings.activeCheats = 0;
        SetHubsDone(0, true);
        PlayerHarness::TearDown();
        g_GameState.settings.splitScreen = 0;
    }

    // count players in play of the records made (2 by default); the harness level with the
    // destinations given.
    void LoadPair(const std::vector<datagen::WarpDestSpec>& dests = {}, int32_t records = 2, int32_t inPlay = 2)
    {
        // A new match: the pages of the last one are gone.
        MenuCloseAll(&g_MenuPages);
        g_GameState.settings.splitScreen = 1;
        for (int32_t i = 1; i <= 4; ++i) {
            g_GameState.settings.controls[i] = PlayerControlRecord{};
            g_GameState.settings.controls[i].active = i <= inPlay ? 1 : 0;
            g_GameState.settings.controls[i].controllerIndex = static_cast<uint8_t>(i - 1);
        }
        g_GameState.match = SplitScreenMatch{};
        g_GameState.match.timeLeft = -1.0f;
        ViewsReset(&g_Views);
        ViewsInit(&g_Views, 4);
        PlayersClear(&g_Players);
        PlayersInitForMode(&g_Players, records, 0);
        datagen::CartridgeSpec spec = Spec();
        spec.intelligence[T_PLAYER] = harness::Character();
        datagen::LevelSpec level;
        level.name = "harness";
        level.collision = datagen::BuildCollisionEntry(harness::Mesh());
        level.animatedInstances = datagen::AnimatedInstancesEntry(
            {Row(T_PLAYER, harness::START_X, 0, harness::START_Z)});
        spec.levels = {level, Level("second", {Row(T_PLAYER, 22, 0, 22)})};
        if (!dests.empty()) spec.warpDests = datagen::WarpDestsEntry(dests);
        LoadGame(spec);
        StartPlayerSounds();   // the engine notes the players' plays in its play log
        for (int32_t i = 0; i < records; ++i) {
            PlayerRecord* q = &g_Players.players[i];
            q->invulnerable = 0.0f;
            q->sittingOut = 0;
            // Each player's set-up page (character or blood colour) is answered: play starts.
            if (q->view != nullptr) MenuCloseAll(&q->view->pages);
        }
        player_ = &g_Players.players[0];
        g_WorldState.transitionState = 0;
        StandInClear();
    }

    PlayerRecord& q(int32_t i) { return g_Players.players[i]; }

    // One frame of the manager with the pads' buttons.
    void PairFrame(uint32_t buttons0 = 0, uint32_t buttons1 = 0)
    {
        const uint32_t buttons[2] = {buttons0, buttons1};
        for (int32_t i = 0; i < 2; ++i) {
            PadRecord& pad = g_Pads[i];
            pad.latchedPreviousHeld = pad.latchedHeld;
            pad.latchedHeld = buttons[i];
            pad.latchedPressed = buttons[i] & ~pad.latchedPreviousHeld;
        }
        g_FrameTicks = 1.0f;
        PlayersUpdate(&g_Players);
    }

    static datagen::WarpDestSpec Dest(int32_t key, float x, float z)
    {
        datagen::WarpDestSpec d;
        d.key = key;
        d.position[0] = x;
        d.position[2] = z;
        d.region = 0;
        return d;
    }
};
