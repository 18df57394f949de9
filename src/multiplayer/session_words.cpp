// session_words.cpp -- the session words that the rest of the game reads.
#include "multiplayer/multiplayer.h"

int32_t g_NetConnectStep = 0;
int32_t g_NetJoining = 0;
int32_t g_NetIsLan = 0;
int32_t g_NetHosting = 0;
char g_NetGameTypeText[NET_GAME_TYPE_TEXT_SIZE] = "Single Player";

std::vector<std::string> g_NetLevelNames;
int32_t g_NetLevelNameCount = 0;
char g_NetPlayerName[NET_PLAYER_NAME_MAX + 1] = {};
int32_t g_NetCharacter = 0;
int32_t g_NetColour = -1;
int32_t g_NetTeamChosen = 0;

int32_t g_NetGameType = 0;
int32_t g_NetOverlayAltCharMap = 0;

// Words that no rule of the network game sets: each keeps its start value (tests set them).
// The ordered pick of warp destinations, the world hold, and the client word (a machine whose
// world objects were the server's would make no item drops).
int32_t g_NetOrderedWarpPick = 0;
int32_t g_NetClient = 0;
int32_t NetSessionHoldsWorld() { return 0; }
