// worldlinks_test.cpp -- the world's hooks, as the game hands them down, reach the game state's
// words and the players' and views' own fields; the game's one-time set-up hands down the world's
// and the drawing code's hooks.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "game/gamestate.h"
#include "gameloop_fixture.h"
#include "menus/menus.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "render/renderhooks.h"
#include "world/worldhooks.h"

namespace {

// After HandDownWorldHooks, each word hook must hold the address of the matching field, not a
// copy. A write through the hook then lands in the game state itself, and a later change to the
// game state is seen through the hook.
TEST(WorldLinks, TheWordsAreTheGameStatesOwn)
{
    // The hooks are handed down here so this test does not rely on an earlier test, or on the
    // one-time set-up, having filled the table.
    HandDownWorldHooks();
    const WorldHooks& h = g_WorldHooks;
    GameSettingsBlock& s = g_GameState.settings;
    EXPECT_EQ(h.activeCheats, &s.activeCheats);
    EXPECT_EQ(h.unlockedCheats, &s.unlockedCheats);
    EXPECT_EQ(h.difficulty, &s.difficulty);
    EXPECT_EQ(h.lightingGamma, &s.lightingGamma);
    EXPECT_EQ(h.bloodColour, &s.bloodColour);
    EXPECT_EQ(h.splitScreen, &s.splitScreen);
    // The split-screen texture set is byte 35 of the stored settings block.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h.splitTextureSet) - reinterpret_cast<const uint8_t*>(&s), 35);
    // Pause and the two modes sit directly in g_GameState, outside the stored settings block.
    EXPECT_EQ(h.paused, &g_GameState.paused);
    EXPECT_EQ(h.currentMode, &g_GameState.currentMode);
    EXPECT_EQ(h.nextMode, &g_GameState.nextMode);
    EXPECT_EQ(h.endingStarted, &g_GameState.endingStarted);
    // These three words are plain globals rather than members of the game state.
    EXPECT_EQ(h.worldFrozen, &g_WorldFrozen);
    EXPECT_EQ(h.savedGameWaiting, &g_SavedGameWaiting);
    EXPECT_EQ(h.cinemaHoldFlag, &g_CinemaHoldFlag);
    EXPECT_EQ(h.activeBox, g_Views.activeBox);
    EXPECT_EQ(h.visibleBox, g_Views.visibleBox);
    // ridingFlag is held as the player-state flag's value, not as an address.
    EXPECT_EQ(h.ridingFlag, PSTATE_RIDING);
    EXPECT_EQ(h.weaponActorClass, &g_WeaponActorClass);

    // gameplayMode reads currentMode when it is called, so setting the mode here changes the
    // answer: MODE_GAMEPLAY gives 1 and MODE_TITLE_MENU gives 0. The saved mode is put back so
    // later tests start from it.
    const int32_t savedMode = g_GameState.currentMode;
    g_GameState.currentMode = MODE_GAMEPLAY;
    EXPECT_EQ(h.gameplayMode(), 1);
    g_GameState.currentMode = MODE_TITLE_MENU;
    EXPECT_EQ(h.gameplayMode(), 0);
    g_GameState.currentMode = savedMode;
}

TEST(WorldLinks, PartsPointIntoTheirRecords)
{
    HandDownWorldHooks();
    // The records are held by unique_ptr until the test ends, so every address compared below
    // stays valid. A second view is linked in so that the next pointer can be checked.
    auto player = std::make_unique<PlayerRecord>();
    auto view = std::make_unique<ViewRecord>();
    auto next = std::make_unique<ViewRecord>();
    player->view = view.get();
    // Pressed and held get different bit patterns, so a hook that swapped them would fail.
    player->input.pressed = 0x12;
    player->input.held = 0x34;
    view->links.next = next.get();
    view->mask = 0x55;
    view->left = 1.0f;
    view->top = 2.0f;
    view->width = 3.0f;
    view->height = 4.0f;

    const PlayerParts p = g_WorldHooks.playerParts(player.get());
    EXPECT_EQ(p.body, &player->body);
    EXPECT_EQ(p.weaponActor, &player->weaponActor);
    EXPECT_EQ(p.view, view.get());
    // A fresh player record gives a null net player.
    EXPECT_EQ(p.netPlayer, nullptr);
    EXPECT_EQ(p.pressed, 0x12u);
    EXPECT_EQ(p.held, 0x34u);
    // The flag word is the address of the record's automap block.
    EXPECT_EQ(p.flagWord, &player->automapBlock);
    EXPECT_EQ(p.seenCinemas, &player->seenCinemas);
    EXPECT_EQ(p.stateFlags, &player->stateFlags);
    EXPECT_EQ(p.previousStateFlags, &player->previousStateFlags);
    EXPECT_EQ(p.reducedKnockBack, &player->reducedKnockBack);

    const ViewParts v = g_WorldHooks.viewParts(view.get());
    EXPECT_EQ(v.next, next.get());
    EXPECT_EQ(v.planes, view->planes);
    EXPECT_EQ(v.box, view->box);
    EXPECT_EQ(v.box2d, view->box2d);
    EXPECT_EQ(v.mask, 0x55u);
    EXPECT_EQ(v.cameraMatrix, view->cameraMatrix);
    EXPECT_EQ(v.orientation, view->orientation);
    EXPECT_EQ(v.eye, view->eye);
    // The four edges come back as the values 1 to 4 set above.
    EXPECT_EQ(v.left, 1.0f);
    EXPECT_EQ(v.top, 2.0f);
    EXPECT_EQ(v.width, 3.0f);
    EXPECT_EQ(v.height, 4.0f);

    const float eye[3] = {5.0f, 6.0f, 7.0f};
    // viewAim writes yaw, pitch and the eye into the view record; only eye elements 0 and 2 are
    // checked.
    g_WorldHooks.viewAim(view.get(), 0.25f, -0.5f, eye);
    EXPECT_EQ(view->yaw, 0.25f);
    EXPECT_EQ(view->pitch, -0.5f);
    EXPECT_EQ(view->inputEye[0], 5.0f);
    EXPECT_EQ(view->inputEye[2], 7.0f);
}

// Nothing hands the hooks down before main: the one-time set-up of the game is what fills both
// tables, so a game run without it would draw with zero words and find no records.
using GameSetUpLinks = GameLoopTest;

TEST_F(GameSetUpLinks, TheOneTimeSetUpHandsDownTheWorldAndDrawingHooks)
{
    // Each hook checked below is nulled first, so the expectations can pass only if GameInitOnce
    // writes it again.
    g_WorldHooks.activeCheats = nullptr;
    g_WorldHooks.playerCount = nullptr;
    g_RenderHooks.activeCheats = nullptr;
    g_RenderHooks.lightingGamma = nullptr;
    g_RenderHooks.paused = nullptr;
    g_RenderHooks.overlayAltCharMap = nullptr;
    g_RenderHooks.charAdvance = nullptr;
    g_RenderHooks.graphicSetByType = nullptr;
    GameInitOnce(&g_GameState);

    EXPECT_EQ(g_WorldHooks.activeCheats, &g_GameState.settings.activeCheats);
    // Only the presence of the player-count and graphic-set hooks is checked, not where they
    // point.
    EXPECT_NE(g_WorldHooks.playerCount, nullptr);
    const RenderHooks& h = g_RenderHooks;
    EXPECT_EQ(h.activeCheats, &g_GameState.settings.activeCheats);
    EXPECT_EQ(h.lightingGamma, &g_GameState.settings.lightingGamma);
    EXPECT_EQ(h.paused, &g_GameState.paused);
    EXPECT_EQ(h.overlayAltCharMap, &g_NetOverlayAltCharMap);
    // charAdvance must be the address of the CharAdvance function itself.
    EXPECT_EQ(h.charAdvance, &CharAdvance);
    EXPECT_NE(h.graphicSetByType, nullptr);
}

} // namespace
