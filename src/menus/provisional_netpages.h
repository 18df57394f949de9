// provisional_netpages.h -- what the network pages ask of the session layer (the local player's
// team, character and colour, leaving observer mode, the waiting mark and the open-page marks);
// the open-page marks stand in until they land, each call noted (base/standin.h).
#pragma once

#include <cstdint>

struct PlayerRecord;

// The local player leaves observer mode and joins the game (nearOther 1: near another player
// in turn); nothing for a remote or a non-network player.
void NetLeaveObserver(PlayerRecord* player, int32_t nearOther);
// The local player's team (team 8 reads 0), the running game's team count; the team is set with
// NetSetLocalTeam (multiplayer/netrules.h).
int32_t NetLocalTeam();
int32_t NetTeamCount();
// The local player's character and colour (-1 none); the character is set with
// NetSetLocalCharacter (multiplayer/netrules.h).
int32_t NetLocalCharacter();
int32_t NetLocalColour();
void NetSetLocalColour(int32_t colour);
// The local player's waiting mark cleared while it has no team.
void NetClearWaitingMark();
// The marks of an open team (0) or character (1) page cleared (noted "NetClearPageMark").
void NetClearPageMark(int32_t page);
