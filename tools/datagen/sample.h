// sample.h -- the sample data tree that ulmar2-mkdata writes and the program runs on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

// The level-set file's data image: a cartridge index with one empty level and the picture sets
// of the 2-D drawing (datagen/fonts.h).
Bytes BuildSampleDataImage();
// The network games' level set data/Ombrivale.lsm: the sample image whose two levels (the hub
// and the arena) also hold start points of keys 0, 999 and 888, with the level-set trailer.
Bytes BuildSampleNetworkLevelSet();

struct CartridgeSpec;
// The sample world: slot 0 "sample hub" (an 8 x 6 mesh of two rooms with a door, a ramp, a pool
// with a current, a ledge and a one-way link;
// a 2 x 2 grid with one empty cell holding statics, a grid object and a light; a player start,
// two partnered creatures, a platform, a device, a switch and a prop on a 3-point path; links),
// slot 1 "sample arena", and warp keys 1000 (slot 0) and 2000 (slot 1).
// With networkStarts both levels also get the network start points of keys 0 (two in each level,
// apart), 999 and 888, and the hub's corridor the pickups of its key-0 points.
void AddSampleWorld(CartridgeSpec* spec, bool networkStarts = false);

// The sample hub's layout at the player's scale: a mesh cell is SAMPLE_HUB_CELL world units on a
// side (four times the stored grid's smallest cell), so a player 60 units across fits a cell and
// its eye, 83 units over the floor, looks over rooms some 360 units deep. SampleHubAt gives the
// world x or z of a point a quarter of a cell into the cell of the given column or row, where the
// hub's instances and start points stand.
inline constexpr float SAMPLE_HUB_SCALE = 4.0f;
inline constexpr float SAMPLE_HUB_CELL = 15.0f * SAMPLE_HUB_SCALE;
constexpr float SampleHubAt(int32_t cell) { return (static_cast<float>(cell) + 0.25f) * SAMPLE_HUB_CELL; }
// The hub's cell (column, row) of the player's start (and warp 1000) and of the running creature,
// which stands in the west room on the way from the start into the hub.
inline constexpr int32_t SAMPLE_HUB_START_CELL[2] = {1, 1};
inline constexpr int32_t SAMPLE_HUB_RUNNER_CELL[2] = {2, 4};
// The network levels' hub start points of key 0 stand in its corridor, at these columns and rows;
// those of keys 999 and 888 stand beside the player's start, in columns 2 and 3 of its row.
inline constexpr int32_t SAMPLE_NETWORK_START_COLUMNS[2] = {2, 6};
inline constexpr int32_t SAMPLE_NETWORK_START_ROWS[2] = {8, 14};
// The sample cut-scenes (its "Cinemas index"): flights over the sample hub for keys 100 and 90
// (the intro modes; 90 fires the hub's first instance event), 111, 141, 400 and 80.
Bytes SampleCinemas();
// The demo's pad script (pads/title_menu.txt in the tree): the test pad attached, then past
// the legal screen and the title picture into the title menu, "options" with the difficulty set
// to hard, "enter cheat" with a code typed, "cheats", then "start game".
std::string SampleMenuPadScript();
// The same walk, ending on "exit to windows" and "yes" instead of "start game".
std::string SampleExitPadScript();
// A short walk for the editions with a mission briefing (pads/briefing.txt): past the legal
// screen and the title picture, "start game", "new game", the hub's briefing on entering it,
// then the pause page's inventory and objectives, each held open for a while.
std::string SampleBriefingPadScript();
// The single-player shot (pads/shot.txt): "start game", "new game", then the tusk swung, the bow
// chosen, drawn and loosed, and the flare chosen and fired, each left a second to play out.
std::string SampleShotPadScript();
// The hunt (pads/hunt.txt): "start game", "new game", the player turned toward the hub's running
// creature, the bow chosen, and arrows drawn and loosed at the creature every two seconds; timed in
// game time ("clock ms"), so it plays the same fight at any frame rate.
std::string SampleHuntPadScript();
// The network player's walk (pads/character.txt, the demo's launcher join): once in play, the
// pause page's "change character" opens the character page, held open with its turning model,
// then the next character.
std::string SampleCharacterPadScript();

// The sample's first-person model of the weapon with object id objectId (with the given type
// attributes): the weapon actor's animation keys; the firearms' first firing animation sends the
// weapon's shot (weapon-fire event 11 carrying the projectile).
Bytes SampleWeaponModel(int16_t objectId, uint16_t attributes);
// The sample's firearms: the object id of each weapon model whose firing animation sends a shot,
// and the projectile it sends (each has its effect in the sample's effects).
struct SampleFirearm {
    int16_t objectId;
    int32_t projectile;
};
std::vector<SampleFirearm> SampleFirearms();

// Writes every file of the sample tree below dir; false (with a message) when one fails.
bool WriteSampleTree(const std::string& dir);

}  // namespace datagen
