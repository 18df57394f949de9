// provisional_input.cpp -- the console panel, message log, chat and remote pads that the input
// code uses, standing in until the session layer lands: they keep the least state tests read.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/standin.h"
#include "multiplayer/multiplayer.h"

int32_t g_ConsoleIsOpen = 0;
char g_ConsoleLine[CONSOLE_LINE_SIZE] = {};

namespace {
std::string s_LastColored;
std::string s_ChatOutgoing;
} // namespace

void ConsoleOpen()
{
    StandInNote("ConsoleOpen", 0);
    g_ConsoleIsOpen = 1;
}

void ConsoleClose()
{
    StandInNote("ConsoleClose", 0);
    g_ConsoleIsOpen = 0;
}

void ConsoleCopyPreviousLine(char* line, int32_t size)
{
    StandInNote("ConsoleCopyPreviousLine", 0);
    if (line != nullptr && size > 0) {
        line[0] = '\0';
    }
}

void ConsoleHistoryLineUp() { StandInNote("ConsoleHistoryLineUp", 0); }
void ConsoleHistoryLineDown() { StandInNote("ConsoleHistoryLineDown", 0); }
void ConsoleHistoryPageUp() { StandInNote("ConsoleHistoryPageUp", 0); }
void ConsoleHistoryPageDown() { StandInNote("ConsoleHistoryPageDown", 0); }
void ConsoleHistoryOldest() { StandInNote("ConsoleHistoryOldest", 0); }
void ConsoleHistoryNewestPage() { StandInNote("ConsoleHistoryNewestPage", 0); }

void MessageLogPrintColored(const char* text, int32_t mode)
{
    StandInNote("MessageLogPrintColored", mode);
    s_LastColored = text != nullptr ? text : "";
    MessageLogPrint(s_LastColored.c_str());
}

const char* LastColoredMessage() { return s_LastColored.c_str(); }

void ChatRecipientsRebuild() { StandInNote("ChatRecipientsRebuild", 0); }
void ChatRecipientPrevious() { StandInNote("ChatRecipientPrevious", 0); }
void ChatRecipientNext() { StandInNote("ChatRecipientNext", 0); }
const char* ChatRecipientLabel() { return "ALL"; }

void ChatSendText(const char* text)
{
    StandInNote("ChatSendText", 0);
    s_ChatOutgoing = text != nullptr ? text : "";
}

const char* ChatOutgoingText() { return s_ChatOutgoing.c_str(); }

void ChatSendReset() { StandInNote("ChatSendReset", 0); }

void CopyRemotePlayerPads() { StandInNote("CopyRemotePlayerPads", 0); }

void PrintServerSettings() { StandInNote("PrintServerSettings", 0); }
void PrintHandicaps() { StandInNote("PrintHandicaps", 0); }
void PrintLevelList() { StandInNote("PrintLevelList", 0); }
void ConsoleSuicide() { StandInNote("ConsoleSuicide", 0); }

namespace {
int32_t s_PingRequested = 0;
char s_PingTarget[CONSOLE_PING_TARGET_MAX + 1] = {};
} // namespace

void RequestConsolePing(const char* target)
{
    StandInNote("RequestConsolePing", 0);
    s_PingRequested = 1;
    std::snprintf(s_PingTarget, sizeof s_PingTarget, "%s", target != nullptr ? target : "");
}

int32_t ConsolePingRequested() { return s_PingRequested; }

const char* ConsolePingTarget() { return s_PingTarget; }
