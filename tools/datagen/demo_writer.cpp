// demo_writer.cpp -- writer of recorded demo records.
#include "datagen/demo_writer.h"

#include <algorithm>

namespace {

constexpr int32_t HEADER_WORDS = 20;
constexpr int32_t MAX_RUN_FRAMES = 128;   // R is at most 7 bits: R + 1 frames
constexpr int32_t PLAYER_SLOT[4] = {1, 0, 3, 2};

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bitCount = 0;

    void Put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = count; i-- > 0;) {
            if (bitCount % 8 == 0) {
                bytes.push_back(0);
            }
            if (i < 32 && ((value >> i) & 1u) != 0) {
                bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80u >> (bitCount % 8)));
            }
            bitCount += 1;
        }
    }
};

uint32_t WidthOf(uint32_t value)
{
    uint32_t width = 0;
    while ((value >> width) != 0) {
        width += 1;
    }
    return width;
}

uint32_t ButtonBits(int32_t mask)
{
    uint32_t bits = 0;
    for (uint16_t button : DEMO_BUTTON_ORDER) {
        bits = (bits << 1) | ((static_cast<uint32_t>(mask) & button) != 0 ? 1u : 0u);
    }
    return bits;
}

enum class StreamKind { Buttons, Stick, FrameLength };

// Writes the runs of one stream and returns its bit offset from the start of the record.
int16_t PutStream(BitWriter& w, const std::vector<DemoRun>& runs, StreamKind kind)
{
    const auto offset = static_cast<int16_t>(w.bitCount);
    for (const DemoRun& run : runs) {
        for (int32_t left = run.frames; left > 0;) {
            const int32_t frames = std::min(left, MAX_RUN_FRAMES);
            left -= frames;
            switch (kind) {
            case StreamKind::Buttons: w.Put(ButtonBits(run.value), 9); break;
            case StreamKind::Stick: w.Put(static_cast<uint8_t>(static_cast<int8_t>(run.value)), 8); break;
            case StreamKind::FrameLength: w.Put(static_cast<uint32_t>(run.value - 2) & 3u, 2); break;
            }
            const auto repeat = static_cast<uint32_t>(frames - 1);
            const uint32_t width = WidthOf(repeat);
            w.Put(width, 3);
            w.Put(repeat, width);
        }
    }
    return offset;
}

} // namespace

std::vector<uint8_t> DemoWriter::Write() const
{
    int16_t header[HEADER_WORDS] = {};
    header[0] = static_cast<int16_t>(players.size());
    header[1] = level;
    header[3] = duration;

    BitWriter w;
    w.Put(0, HEADER_WORDS * 16);   // room for the header, filled below
    header[2] = PutStream(w, frameLengths, StreamKind::FrameLength);
    for (size_t i = 0; i < players.size() && i < 4; ++i) {
        const int32_t slot = PLAYER_SLOT[i];
        header[4 + slot] = players[i].character;
        header[8 + slot] = PutStream(w, players[i].buttons, StreamKind::Buttons);
        header[12 + slot] = PutStream(w, players[i].stickX, StreamKind::Stick);
        header[16 + slot] = PutStream(w, players[i].stickY, StreamKind::Stick);
    }
    while (w.bytes.size() % 4 != 0) {
        w.bytes.push_back(0);
    }
    for (int32_t i = 0; i < HEADER_WORDS; ++i) {
        const auto word = static_cast<uint16_t>(header[i]);
        w.bytes[2 * i] = static_cast<uint8_t>(word >> 8);
        w.bytes[2 * i + 1] = static_cast<uint8_t>(word & 0xFF);
    }
    return w.bytes;
}

std::vector<uint8_t> DemoIdleRecord(int16_t level, int16_t frames, int32_t fields)
{
    DemoWriter writer;
    writer.level = level;
    writer.duration = frames;
    writer.frameLengths = {{fields, frames}};
    DemoPlayerStreams player;
    player.buttons = {{0, frames}};
    player.stickX = {{0, frames}};
    player.stickY = {{0, frames}};
    writer.players = {player};
    return writer.Write();
}

namespace {

// A one-player walk of 1-tick frames (4 fields) on the level: (frames, buttons) steps, sticks
// centred.
std::vector<uint8_t> OnePlayerRun(int16_t level, const std::vector<DemoRun>& steps)
{
    DemoWriter writer;
    writer.level = level;
    DemoPlayerStreams player;
    int32_t frames = 0;
    for (const DemoRun& s : steps) {
        player.buttons.push_back({s.value, s.frames});
        frames += s.frames;
    }
    player.stickX = {{0, frames}};
    player.stickY = {{0, frames}};
    writer.duration = static_cast<int16_t>(frames);
    writer.frameLengths = {{4, frames}};
    writer.players = {player};
    return writer.Write();
}

constexpr int32_t DEMO_FORWARD = 0x0008;

// A step of a one-player run that also holds the stick (x turns, y looks up or down).
struct PadStep {
    int32_t frames;
    int32_t buttons;
    int32_t stickX;
    int32_t stickY;
};

// A one-player run of 1-tick frames (4 fields) on the level with the stick per step.
std::vector<uint8_t> OnePlayerPadRun(int16_t level, const std::vector<PadStep>& steps)
{
    DemoWriter writer;
    writer.level = level;
    DemoPlayerStreams player;
    int32_t frames = 0;
    for (const PadStep& s : steps) {
        player.buttons.push_back({s.buttons, s.frames});
        player.stickX.push_back({s.stickX, s.frames});
        player.stickY.push_back({s.stickY, s.frames});
        frames += s.frames;
    }
    writer.duration = static_cast<int16_t>(frames);
    writer.frameLengths = {{4, frames}};
    writer.players = {player};
    return writer.Write();
}

}  // namespace

// The walk's stick touch that looks down toward the hub, and its ticks walking on after the jump
// (the corridor's start lies some 600 units from the pool's edge), then standing.
constexpr int32_t WALK_LOOK_DOWN = 30;
constexpr int32_t WALK_ON_TICKS = 25;
constexpr int32_t WALK_STAND_TICKS = 317;

std::vector<uint8_t> DemoHubWalkRecord()
{
    // 1-tick frames (4 fields), from the walk's start (warp key 1001) near the far end of the hub's
    // corridor, facing the pool: look down a little toward the hub (held through the walk by a
    // touch of the stick) and stand while the hub's objects are still as loaded, walk forward,
    // jump, walk on over the cave door key into the pool's wading edge (within the switch's
    // reach), back out of it, look up a little and stand, watching the objects the switch woke:
    // the crate breaks, the generator makes its two pickups, the turret unfolds and sweeps, the
    // lift rises and falls.
    constexpr int32_t FORWARD = 0x0008, BACK = 0x0004, JUMP = 0x0010;
    return OnePlayerPadRun(1001, {{3, 0, 0, WALK_LOOK_DOWN}, {32, 0, 0, 0}, {6, FORWARD, 0, 2}, {4, FORWARD | JUMP, 0, 2},
                                  {WALK_ON_TICKS, FORWARD, 0, 2}, {5, BACK, 0, 2}, {2, 0, 0, -WALK_LOOK_DOWN / 2},
                                  {WALK_STAND_TICKS, 0, 0, 0}});
}

// The hazard demo's ticks stepping into the pool, standing in it and stepping out over the pickup.
constexpr int32_t HAZARD_STEP_IN = 6;
constexpr int32_t HAZARD_STAND = 28;
constexpr int32_t HAZARD_STEP_OUT = 3;

std::vector<uint8_t> DemoHubHazardRecord()
{
    // 1-tick frames (4 fields), from the hub's start (warp 1000) facing into the hub: stand while
    // the start's protection runs out, step forward into the damaging pool ahead (out of the hub
    // switch's reach) and stand in it while it hurts, step on out of it over the "25 health" past
    // it, and stand. Standing, the player takes nothing more.
    struct Step {
        int32_t frames;
        int32_t buttons;
        int32_t stickX;
    };
    const Step steps[] = {{45, 0, 0}, {HAZARD_STEP_IN, 0x0008, 0}, {HAZARD_STAND, 0, 0}, {HAZARD_STEP_OUT, 0x0008, 0},
                          {120 - 45 - HAZARD_STEP_IN - HAZARD_STAND - HAZARD_STEP_OUT, 0, 0}};
    DemoWriter writer;
    writer.level = 1000;
    DemoPlayerStreams player;
    int32_t frames = 0;
    for (const Step& s : steps) {
        player.buttons.push_back({s.buttons, s.frames});
        player.stickX.push_back({s.stickX, s.frames});
        frames += s.frames;
    }
    player.stickY = {{0, frames}};
    writer.duration = static_cast<int16_t>(frames);
    writer.frameLengths = {{4, frames}};
    writer.players = {player};
    return writer.Write();
}


std::vector<uint8_t> DemoArena7400Record()
{
    // 20 seconds are 300 ticks; the loss's warp comes 75 ticks after it: the demo ends before.
    return OnePlayerRun(7400, {{0, 360}});
}

std::vector<uint8_t> DemoArena7401Record()
{
    // From the start (already within the fight's waiting circle): look down a little, stand while
    // the tusk is raised, step the weapon drum up to the flame thrower (as built-in demo 2 does),
    // then fire bursts toward the body and the first wave at the arena's far side, sweeping a
    // little one way and back (the view stays on the arena).
    constexpr int32_t WEAPON_UP = 0x8000, FIRE = 0x2000;
    std::vector<PadStep> steps = {{2, 0, 0, 80},         {18, 0, 0, 0}, {1, WEAPON_UP, 0, 0}, {1, 0, 0, 0},
                                  {1, WEAPON_UP, 0, 0}, {1, 0, 0, 0},  {1, WEAPON_UP, 0, 0}, {1, 0, 0, 0},
                                  {1, WEAPON_UP, 0, 0}, {8, 0, 0, 0}};
    for (int32_t burst = 0; burst < 13; ++burst) {
        const int32_t turn = burst < 4 || burst >= 10 ? 6 : -6;
        steps.push_back({8, FIRE, turn, 0});
        steps.push_back({12, 0, turn, 0});
    }
    steps.push_back({5, 0, 0, 0});
    return OnePlayerPadRun(7401, steps);
}

std::vector<uint8_t> DemoArena7501Record()
{
    return OnePlayerRun(7501, {{0, 60}, {DEMO_FORWARD, 12}, {0, 228}});
}

std::vector<uint8_t> DemoArena7601Record()
{
    // The giant's entry cut-scene; the weapon drum stepped down three times (tusk, 1, 3, 5: the
    // second firearm); a step to the left, in line with one of the giant's arms, and forward up
    // to the arena objects in front of it; look up a little and fire at the arm until its three
    // plates are gone, then step right, in line with the other arm, and fire until the last
    // plate goes: the giant leaves stage 0 through cut-scene 210 and its rain begins while the
    // player stands. The first drop comes while the player fires.
    constexpr int32_t WEAPON_DOWN = 0x4000, FIRE = 0x2000, RIGHT = 0x0001, LEFT = 0x0002;
    std::vector<PadStep> steps = {{40, 0, 0, 0}};
    for (int32_t press = 0; press < 3; ++press) {
        steps.push_back({1, WEAPON_DOWN, 0, 0});
        steps.push_back({3, 0, 0, 0});
    }
    const std::vector<PadStep> rest = {{5, LEFT, 0, 0}, {20, DEMO_FORWARD, 0, 0}, {2, 0, 0, -40}, {60, FIRE, 0, 0},
                                       {7, RIGHT, 0, 0}, {10, 0, 0, 0},            {60, FIRE, 0, 0}, {150, 0, 0, 0}};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return OnePlayerPadRun(7601, steps);
}

std::vector<uint8_t> DemoArena7602Record()
{
    // The wave script's first row bursts on device 204 three times, 90-150 ticks apart, and
    // pauses 150 ticks; then the doors 202 and 203 open for its four minions (a little over 500
    // ticks in). The boss takes no harm until the wave is over, so the player clears it first:
    // the weapon drum stepped down three times (tusk, 1, 3, 5: the second firearm), the boss
    // watched while the first wave bursts, then a run to the left and forward toward the far
    // end, where the player stands in front of the spawn point by the door 202 and fires in
    // sweeps to either side at the minions as they come on. With the last one down the boss
    // rises, lands and fights; the player backs away to the start, steps a little to the right,
    // in line with one of the boss's wings, looks up a little and fires across it until it breaks
    // (the boss is knocked back, roars and regrows it), then stands while the roar's sound
    // script goes on into its tail (no further break starts the roar again).
    constexpr int32_t WEAPON_DOWN = 0x4000, FIRE = 0x2000, RIGHT = 0x0001, LEFT = 0x0002, BACK = 0x0004;
    std::vector<PadStep> steps = {{40, 0, 0, 0}};
    for (int32_t press = 0; press < 3; ++press) {
        steps.push_back({1, WEAPON_DOWN, 0, 0});
        steps.push_back({3, 0, 0, 0});
    }
    const std::vector<PadStep> toWave = {{288, 0, 0, 0}, {50, LEFT, 0, 0}, {80, DEMO_FORWARD, 0, 0}, {12, 0, 0, 0}};
    steps.insert(steps.end(), toWave.begin(), toWave.end());
    for (int32_t sweep = 0; sweep < 4; ++sweep) {
        steps.push_back({15, FIRE, 12, 0});
        steps.push_back({30, FIRE, -12, 0});
        steps.push_back({15, FIRE, 12, 0});
    }
    const std::vector<PadStep> toBoss = {{80, BACK, 0, 0}, {51, RIGHT, 0, 0}, {3, 0, 0, -40}};
    steps.insert(steps.end(), toBoss.begin(), toBoss.end());
    // Two slow sweeps across the wing, so that the shots cross it wherever the boss's turn to
    // face the player has put it.
    for (int32_t sweep = 0; sweep < 2; ++sweep) {
        steps.push_back({10, FIRE, 3, 0});
        steps.push_back({20, FIRE, -3, 0});
        steps.push_back({10, FIRE, 3, 0});
    }
    steps.push_back({324, 0, 0, 0});
    return OnePlayerPadRun(7602, steps);
}

std::vector<uint8_t> DemoHubWeaponsRecord()
{
    // Level 1000, where a demo's player owns every weapon with full ammunition: stand while the
    // tusk is raised, step the weapon drum up four times (a press every other frame, all before
    // the tusk is down: 23, 22, 21, 20), wait while the flame thrower rises, hold fire, then let
    // go and stand; then step the drum down twice (21, 22) and stand with the nuke in hand, its
    // crosshair and ammunition panel on the screen.
    constexpr int32_t WEAPON_UP = 0x8000, WEAPON_DOWN = 0x4000, FIRE = 0x2000;
    return OnePlayerRun(1000, {{0, 20}, {WEAPON_UP, 1}, {0, 1}, {WEAPON_UP, 1}, {0, 1}, {WEAPON_UP, 1},
                            {0, 1}, {WEAPON_UP, 1}, {0, 8}, {FIRE, 60}, {0, 20}, {WEAPON_DOWN, 1}, {0, 1},
                            {WEAPON_DOWN, 1}, {0, 70}});
}

