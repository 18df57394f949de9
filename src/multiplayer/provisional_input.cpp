// provisional_input.cpp -- the chat sending and the console's SUICIDE that the input code uses,
// standing in until the event messages land: they keep the least state tests read.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/standin.h"
#include "multiplayer/multiplayer.h"

namespace {
std::string s_ChatOutgoing;
} // namespace

void ChatSendText(const char* text)
{
    StandInNote("ChatSendText", 0);
    s_ChatOutgoing = text != nullptr ? text : "";
}

const char* ChatOutgoingText() { return s_ChatOutgoing.c_str(); }

void ChatSendReset() { StandInNote("ChatSendReset", 0); }

void ConsoleSuicide() { StandInNote("ConsoleSuicide", 0); }

