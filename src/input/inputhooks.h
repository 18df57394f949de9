// inputhooks.h -- what the input code reads and asks of the game above it, handed down by the
// game at start-up: the frame loop's words and modes, whether a menu is open, the settings pages'
// steps, the console and chat lines of the message log, and the session's queries. The input code
// never includes the game, the menus, the sessions or the launcher; it asks through this record.
// Until the game hands its own down, every word reads 0, nothing is in play or open, the console
// line is a line of its own and every request does nothing.
#pragma once

#include <cstdint>

struct InputHooks {
    // ---- Words of the game, read live
    const int32_t* passCounter;          // the game loop's passes (the key trace names them)
    const int32_t* currentMode;          // the game state's current mode
    const int32_t* netHosting;           // this program hosts the network game
    // ---- Words the input writes
    int32_t* menuBackRequest;            // Escape with a menu open asks the menus to go back
    // ---- The frame loop and the menus
    int32_t (*gameplayMode)();           // the current mode is play
    int32_t (*menusOpenCount)();         // menu pages the loop saw open this pass
    int32_t (*anyMenuOpen)();            // a menu page is open anywhere
    int32_t (*netConnectErrorShown)();   // the network connect mode shows its error
    int32_t (*submittedFrameCount)();    // frames handed to the render driver (the pad script's clock)
    int64_t (*gameTimeMs)();             // the game time the frame steps stepped by, in ms (its other clock)
    // ---- The settings pages: sensitivities 0..255, volume steps, the stereo switch
    uint8_t (*horizontalSensitivity)();
    uint8_t (*verticalSensitivity)();
    int32_t (*musicVolumeStep)();
    int32_t (*effectsVolumeStep)();
    int32_t (*speechVolumeStep)();
    void (*setMusicVolumeStep)(int32_t step);
    void (*setEffectsVolumeStep)(int32_t step);
    void (*setSpeechVolumeStep)(int32_t step);
    uint8_t (*stereoSwitch)();
    void (*setStereoSwitch)(uint8_t on);
    // ---- The console and the chat of the message log
    const int32_t* consoleIsOpen;
    char* consoleLine;                   // the line typed into the console or the chat
    int32_t consoleLineSize;             // its size, terminator included
    void (*consoleOpen)();
    void (*consoleClose)();
    void (*consoleCopyPreviousLine)(char* line, int32_t size);
    void (*consoleHistoryLineUp)();
    void (*consoleHistoryLineDown)();
    void (*consoleHistoryPageUp)();
    void (*consoleHistoryPageDown)();
    void (*consoleHistoryOldest)();
    void (*consoleHistoryNewestPage)();
    int32_t (*messageLogPrint)(const char* text);
    void (*messageLogPrintColored)(const char* text, int32_t mode);  // 1 console, 2 chat
    void (*chatRecipientsRebuild)();
    void (*chatRecipientPrevious)();
    void (*chatRecipientNext)();
    const char* (*chatRecipientLabel)();
    void (*chatSendText)(const char* text);
    void (*chatSendReset)();
    // ---- The session: the remote players' pads and the console's multiplayer queries
    void (*copyRemotePlayerPads)();
    void (*requestConsolePing)(const char* target);
    void (*printServerSettings)();
    void (*printHandicaps)();
    void (*printLevelList)();
    void (*consoleSuicide)();
};

extern InputHooks g_InputHooks;
