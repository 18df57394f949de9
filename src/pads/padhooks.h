// padhooks.h -- what the pads and the attract demos read and ask of the game above it, handed down
// by the game at start-up: the session's words, whether a menu is open for a pad, a cut-scene, a
// player's look settings, the game settings an attract demo plays with and the frame loop's
// requests. The pads never include the game, the menus, the players, the sessions or the world;
// they ask through this record. Until the game hands its own down, every word reads 0, no menu is
// open, no cut-scene plays, a player has no look settings and every request does nothing.
#pragma once

#include <cstdint>

struct PadRecord;
struct PlayerRecord;

// What PlayerInputRead reads of a player: its control record (when it has one) and its look.
struct PadPlayerLook {
    int32_t hasControl;                  // the player has a control record: the next two are its
    int32_t controlScheme;               // 0 expert (free look), 1 arcade
    float verticalSensitivity;           // 0..255
    int32_t lookLocked;                  // the look is held where it is
    float lookDamping;                   // 0..1
    int32_t lookHold;                    // the look does not re-centre while moving
};

// The settings an attract demo plays with, over the game's defaults.
inline constexpr int32_t DEMO_PLAYERS_MAX = 4;
struct DemoSettings {
    int32_t players;                     // 1..4: two or more play split screen
    uint8_t characters[DEMO_PLAYERS_MAX];  // each player's character (two or more players)
    uint32_t activeCheats;
    uint8_t sensitivity;                 // the first control record's, both ways
    uint8_t controlScheme;               // the first control record's
    uint8_t textureSetVariant;           // the texture-set bytes of the three match settings
};

struct PadHooks {
    // ---- Words of the session, read live
    const int32_t* netLinearControl;     // the session's sticks answer linearly
    const int32_t* netLevelOver;
    const int32_t* netConnectionBroken;
    const int32_t* netJoining;
    // ---- The level the next gameplay request names (a demo sets its own)
    int32_t* levelArgument;
    // ---- The menus, the cut-scenes and the players
    int32_t (*menuOpenFor)(const PadRecord* pad);  // a shared page or one on the pad's player's view
    int32_t (*cinemaIsPlaying)();
    PadPlayerLook (*playerLook)(const PlayerRecord* player);
    // ---- The settings a demo plays with: kept aside, put back, and its own over the defaults
    void (*keepSettings)();
    void (*restoreKeptSettings)();
    void (*applyDemoSettings)(const DemoSettings& demo);
    // ---- The frame loop
    void (*requestReturnToTitle)();
    void (*requestTitleMenu)();
};

extern PadHooks g_PadHooks;
