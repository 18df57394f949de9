// provisional_netpages.cpp -- the session layer's side of the network pages: the team, character
// and colour come from the game rules; leaving observer mode and the marks stand in until they
// land, and every such call is noted.
#include "menus/provisional_netpages.h"

#include "base/standin.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"

void NetLeaveObserver(PlayerRecord*, int32_t nearOther) { StandInNote("NetLeaveObserver", nearOther); }
int32_t NetLocalTeam() { return NetGetLocalTeam(0); }
int32_t NetTeamCount() { return g_NetGame.teamCount; }
int32_t NetLocalCharacter() { return NetGetLocalCharacter(); }
int32_t NetLocalColour() { return NetGetLocalColor(); }
void NetSetLocalColour(int32_t colour) { NetSetLocalColor(colour); }
void NetClearWaitingMark() { StandInNote("NetClearWaitingMark", 0); }
void NetClearPageMark(int32_t page) { StandInNote("NetClearPageMark", page); }
