// provisional_netpages.cpp -- the session layer's side of the network pages, standing in until
// it lands: the answers are what was last set, and every change is noted.
#include "menus/provisional_netpages.h"

#include "base/standin.h"

namespace {

int32_t s_Team = 0;
int32_t s_TeamCount = 2;
int32_t s_Character = 0;
int32_t s_Colour = -1;

} // namespace

void NetLeaveObserver(PlayerRecord*, int32_t nearOther) { StandInNote("NetLeaveObserver", nearOther); }
int32_t NetLocalTeam() { return s_Team; }
int32_t NetTeamCount() { return s_TeamCount; }
void NetSetLocalTeam(int32_t team)
{
    s_Team = team;
    StandInNote("NetSetLocalTeam", team);
}
int32_t NetLocalCharacter() { return s_Character; }
void NetSetLocalCharacter(int32_t character)
{
    s_Character = character;
    StandInNote("NetSetLocalCharacter", character);
}
int32_t NetLocalColour() { return s_Colour; }
void NetSetLocalColour(int32_t colour)
{
    s_Colour = colour;
    StandInNote("NetSetLocalColour", colour);
}
void NetClearWaitingMark() { StandInNote("NetClearWaitingMark", 0); }
void NetClearPageMark(int32_t page) { StandInNote("NetClearPageMark", page); }

void NetPagesStandInSet(int32_t team, int32_t teamCount, int32_t character, int32_t colour)
{
    s_Team = team;
    s_TeamCount = teamCount;
    s_Character = character;
    s_Colour = colour;
}
