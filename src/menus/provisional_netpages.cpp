// provisional_netpages.cpp -- the session layer's side of the network pages: the team, character
// and colour, joining and the team wait come from the game rules; the open-page marks stand in
// until they land, and every such call is noted.
#include "menus/provisional_netpages.h"

#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "player/player.h"

// The page's player joins the game (leaves observer mode), near another player when asked.
void NetLeaveObserver(PlayerRecord* player, int32_t nearOther)
{
    if (player == nullptr || player->netPlayer == nullptr || NetPlayerIsRemote(player->netPlayer) != 0) return;
    NetJoinGame(1, nearOther != 0 ? 1 : 0);
}
int32_t NetLocalTeam() { return NetGetLocalTeam(0); }
int32_t NetTeamCount() { return g_NetGame.teamCount; }
int32_t NetLocalCharacter() { return NetGetLocalCharacter(); }
int32_t NetLocalColour() { return NetGetLocalColor(); }
void NetSetLocalColour(int32_t colour) { NetSetLocalColor(colour); }
void NetClearWaitingMark() { NetClearTeamWait(); }
void NetClearPageMark(int32_t page) { StandInNote("NetClearPageMark", page); }
