// servicelinks.cpp -- hands the services below the game (sound, input, pads) what they read and
// ask of it: the settings' words, the modes, the menus, the players, the views, the sessions and
// the message log. Each hook calls what the service called before it was handed down.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "audio/audiohooks.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "input/inputhooks.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "pads/padhooks.h"
#include "player/player.h"
#include "player/views.h"
#include "world/world.h"

namespace {

// Where a view hears from: its camera's position and matrix and its far plane, copied.
SoundListener ListenerOf(const ViewRecord* view)
{
    SoundListener listener;
    std::copy(std::begin(view->cameraPosition), std::end(view->cameraPosition), listener.position);
    std::copy(std::begin(view->cameraMatrix), std::end(view->cameraMatrix), listener.cameraMatrix);
    listener.farPlane = view->farPlane;
    return listener;
}

static_assert(MAX_VIEWS <= SOUND_LISTENER_VIEWS, "the sound copy holds every view in use");

// What the sound engine reads of the game; the game thread calls it (SoundTakeGameCopy).
void CopyGameForSound(SoundGameCopy* copy)
{
    const GameSettingsBlock& s = g_GameState.settings;
    copy->musicVolume = s.musicVolume;
    copy->effectsVolume = s.effectsVolume;
    copy->speechVolume = s.speechVolume;
    copy->stereo = s.stereo;
    copy->legalScreen = IsLegalScreenMode();
    copy->cinemaPlaying = CinemaIsPlaying();
    copy->cinemaCamera = CinemaCameraActive();
    // Until views are set up the built-in view hears alone.
    copy->viewCount = 0;
    if (g_Views.noViews == 0) {
        for (const auto* v = static_cast<const ViewRecord*>(g_Views.usedViews.head);
             v != nullptr && copy->viewCount < SOUND_LISTENER_VIEWS; v = static_cast<const ViewRecord*>(v->links.next))
            copy->views[copy->viewCount++] = ListenerOf(v);
    }
    copy->builtInListens = 1;
    copy->builtIn = ListenerOf(&g_Views.builtIn);
}

void FillAudioHooks()
{
    AudioHooks& a = g_AudioHooks;
    a.effectsVolumeStep = GetEffectsVolumeStep;
    a.copyGame = CopyGameForSound;
    a.listenerOf = ListenerOf;
}

void FillInputHooks()
{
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
    i.gameTimeMs = GameTimeMs;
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

// The settings an attract demo put aside as it started, for its end to put back.
GameSettingsBlock s_KeptSettings;

void ApplyDemoSettings(const DemoSettings& demo)
{
    GameSettingsBlock& settings = g_GameState.settings;
    LoadGameSettings(&settings);
    if (demo.players < 2) {
        settings.splitScreen = 0;
    } else {
        for (int32_t i = 0; i < demo.players; ++i) {
            PlayerControlRecord& control = settings.controls[i + 1];
            control.active = 1;
            control.character = demo.characters[i];
        }
        settings.splitScreen = 1;
    }
    settings.localPlayerCount = static_cast<uint8_t>(demo.players);
    settings.activeCheats = demo.activeCheats;
    settings.controls[0].horizontalSensitivity = demo.sensitivity;
    settings.controls[0].verticalSensitivity = demo.sensitivity;
    settings.controls[0].controlScheme = demo.controlScheme;
    settings.bloodLust[3] = demo.textureSetVariant;
    settings.fragTag[3] = demo.textureSetVariant;
    settings.teamBlood[3] = demo.textureSetVariant;
}

void FillPadHooks()
{
    PadHooks& p = g_PadHooks;
    p.netLinearControl = &g_NetLinearControl;
    p.netLevelOver = &g_NetLevelOver;
    p.netConnectionBroken = &g_NetConnectionBroken;
    p.netJoining = &g_NetJoining;
    p.levelArgument = &g_GameState.levelArgument;
    p.menuOpenFor = [](const PadRecord* pad) {
        if (MenuCountOpen(&g_MenuPages) > 0) {
            return 1;
        }
        const PlayerRecord* player = PlayerByController(&g_Players, pad);
        return player != nullptr && player->view != nullptr && MenuCountOpen(&player->view->pages) > 0 ? 1 : 0;
    };
    p.cinemaIsPlaying = CinemaIsPlaying;
    p.playerLook = [](const PlayerRecord* player) {
        PadPlayerLook look{};
        if (const PlayerControlRecord* control = player->control; control != nullptr) {
            look.hasControl = 1;
            look.controlScheme = control->controlScheme;
            look.verticalSensitivity = control->verticalSensitivity;
        }
        look.lookLocked = player->lookLocked;
        look.lookDamping = player->lookDamping;
        look.lookHold = player->lookHold;
        return look;
    };
    p.keepSettings = [] { s_KeptSettings = g_GameState.settings; };
    p.restoreKeptSettings = [] { g_GameState.settings = s_KeptSettings; };
    p.applyDemoSettings = ApplyDemoSettings;
    p.requestReturnToTitle = [] { RequestReturnToTitle(&g_GameState); };
    p.requestTitleMenu = [] { RequestGameMode(&g_GameState, MODE_TITLE_MENU); };
}

} // namespace

// Filled once: the services' threads read the records without a lock, so a later call (a test
// program's or a fuzz target's set-up after the program's own) must not write them again.
void HandDownServiceHooks()
{
    static std::once_flag s_HandedDown;
    std::call_once(s_HandedDown, [] {
        FillAudioHooks();
        FillInputHooks();
        FillPadHooks();
    });
}
