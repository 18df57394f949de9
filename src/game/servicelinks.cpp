// servicelinks.cpp -- hands the services below the game (sound, input, pads) what they read and
// ask of it: the settings' words, the modes, the menus, the players, the views, the sessions and
// the message log. Each hook calls what the service called before it was handed down.
#include <mutex>

#include "audio/audiohooks.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "input/inputhooks.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "player/views.h"
#include "world/world.h"

namespace {

void FillServiceHooks()
{
    AudioHooks& a = g_AudioHooks;
    const GameSettingsBlock& s = g_GameState.settings;
    a.musicVolume = &s.musicVolume;
    a.effectsVolume = &s.effectsVolume;
    a.speechVolume = &s.speechVolume;
    a.stereo = &s.stereo;
    a.effectsVolumeStep = GetEffectsVolumeStep;
    a.legalScreenMode = IsLegalScreenMode;
    a.cinemaIsPlaying = CinemaIsPlaying;
    a.cinemaCameraActive = CinemaCameraActive;
    a.viewsUnset = [] { return g_Views.noViews; };
    a.usedViewsHead = [] { return static_cast<const ViewRecord*>(g_Views.usedViews.head); };
    a.nextView = [](const ViewRecord* v) { return static_cast<const ViewRecord*>(v->links.next); };
    a.builtInView = [] { return static_cast<const ViewRecord*>(&g_Views.builtIn); };
    a.listenerParts = [](const ViewRecord* v) {
        return ListenerParts{v->cameraPosition, v->cameraMatrix, v->farPlane};
    };

    InputHooks& i = g_InputHooks;
    i.passCounter = &g_PassCounter;
    i.currentMode = &g_GameState.currentMode;
    i.netHosting = &g_NetHosting;
    i.menuBackRequest = &g_MenuBackRequest;
    i.gameplayMode = IsGameplayMode;
    i.menusOpenCount = GetMenusOpenCount;
    i.anyMenuOpen = IsAnyMenuOpen;
    i.netConnectErrorShown = NetConnectErrorShown;
    i.submittedFrameCount = SubmittedFrameCount;
    i.horizontalSensitivity = GetHorizontalSensitivity;
    i.verticalSensitivity = GetVerticalSensitivity;
    i.musicVolumeStep = GetMusicVolumeStep;
    i.effectsVolumeStep = GetEffectsVolumeStep;
    i.speechVolumeStep = GetSpeechVolumeStep;
    i.setMusicVolumeStep = SetMusicVolumeStep;
    i.setEffectsVolumeStep = SetEffectsVolumeStep;
    i.setSpeechVolumeStep = SetSpeechVolumeStep;
    i.stereoSwitch = GetStereoSwitch;
    i.setStereoSwitch = SetStereoSwitch;
    i.consoleIsOpen = &g_ConsoleIsOpen;
    i.consoleLine = g_ConsoleLine;
    i.consoleLineSize = CONSOLE_LINE_SIZE;
    i.consoleOpen = ConsoleOpen;
    i.consoleClose = ConsoleClose;
    i.consoleCopyPreviousLine = ConsoleCopyPreviousLine;
    i.consoleHistoryLineUp = ConsoleHistoryLineUp;
    i.consoleHistoryLineDown = ConsoleHistoryLineDown;
    i.consoleHistoryPageUp = ConsoleHistoryPageUp;
    i.consoleHistoryPageDown = ConsoleHistoryPageDown;
    i.consoleHistoryOldest = ConsoleHistoryOldest;
    i.consoleHistoryNewestPage = ConsoleHistoryNewestPage;
    i.messageLogPrint = MessageLogPrint;
    i.messageLogPrintColored = MessageLogPrintColored;
    i.chatRecipientsRebuild = ChatRecipientsRebuild;
    i.chatRecipientPrevious = ChatRecipientPrevious;
    i.chatRecipientNext = ChatRecipientNext;
    i.chatRecipientLabel = ChatRecipientLabel;
    i.chatSendText = ChatSendText;
    i.chatSendReset = ChatSendReset;
    i.copyRemotePlayerPads = CopyRemotePlayerPads;
    i.requestConsolePing = RequestConsolePing;
    i.printServerSettings = PrintServerSettings;
    i.printHandicaps = PrintHandicaps;
    i.printLevelList = PrintLevelList;
    i.consoleSuicide = ConsoleSuicide;
}

} // namespace

// Filled once: the services' threads read the records without a lock, so a later call (a test
// program's or a fuzz target's set-up after the program's own) must not write them again.
void HandDownServiceHooks()
{
    static std::once_flag s_HandedDown;
    std::call_once(s_HandedDown, FillServiceHooks);
}
