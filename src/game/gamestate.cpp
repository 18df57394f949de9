// gamestate.cpp -- the game state record and the mode requests.
#include "game/gamestate.h"

#include "base/switches.h"
#include "pads/demo.h"
#include "pads/pads.h"
#include "player/player.h"

GameState g_GameState = {};

void RequestGameMode(GameState* state, int32_t mode)
{
    // Fade state 2 starts the fade-out; once brightness falls below -4, UpdateFade moves to the
    // transition mode, which then starts nextMode.
    state->fadeState = 2;
    state->nextMode = mode;
}

void RequestReturnToTitle(GameState* state)
{
    PadSetRumbleAll(0);
    RumbleStopAll(&g_AnyPad.rumble);
    PlayersResetControllers(&g_Players);
    state->gameFlags[0] = 0;
    state->gameFlags[1] = 0;
    state->endingStarted = 0;
    // Under the benchmark switch the title is skipped: the next attract demo is armed and gameplay
    // starts.
    if (g_CommandLine.benchmark != 0) {
        ArmAttractDemo();
        RequestGameMode(state, MODE_GAMEPLAY);
    } else {
        RequestGameMode(state, MODE_LEGAL_SCREEN);
    }
}
