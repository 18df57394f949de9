// session_words.cpp -- the session words that the rest of the game reads.
#include "multiplayer/multiplayer.h"

int32_t g_NetConnectStep = 0;
int32_t g_NetJoining = 0;
int32_t g_NetIsLan = 0;
int32_t g_NetHosting = 0;
char g_NetGameTypeText[NET_GAME_TYPE_TEXT_SIZE] = "Single Player";
