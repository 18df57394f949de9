// demo_writer.h -- writer of recorded demo records: a 20-word header, then bit-packed run
// streams, most significant bit first whatever the host order.
#pragma once

#include <cstdint>
#include <vector>

// One run: a value that holds for a number of frames (split into runs of at most 128).
struct DemoRun {
    int32_t value;
    int32_t frames;
};

// The streams of one player: button masks (only A, B, R, Z, the C buttons and pad right can be
// recorded), stick x and stick y values.
struct DemoPlayerStreams {
    int16_t character = 0;
    std::vector<DemoRun> buttons;
    std::vector<DemoRun> stickX;
    std::vector<DemoRun> stickY;
};

struct DemoWriter {
    int16_t level = 1000;
    int16_t duration = 0;                   // frames to play
    std::vector<DemoRun> frameLengths;      // 1/60-second fields, 2 to 5
    std::vector<DemoPlayerStreams> players; // 1 to 4; player i sits in slot 1, 0, 3, 2

    // The record's bytes, padded to whole 32-bit words.
    std::vector<uint8_t> Write() const;
};

// The nine recordable buttons in their stream order.
inline constexpr uint16_t DEMO_BUTTON_ORDER[9] = {0x8000, 0x4000, 0x0010, 0x2000, 0x0008,
                                                  0x0002, 0x0001, 0x0004, 0x0100};

// A one-player record of the given length: no buttons, centred sticks, frames of the given
// number of fields.
std::vector<uint8_t> DemoIdleRecord(int16_t level, int16_t frames, int32_t fields);

// The built-in demo 0: in the sample hub's corridor (warp key 1001) one player walks forward,
// jumps, takes the cave door key, wades into the pool, backs out and stops to watch the hub's
// objects (1-tick frames).
std::vector<uint8_t> DemoHubWalkRecord();

// The built-in demo 1: on level 1000 the player waits out its start protection, stands in the
// hub's damaging pool, takes the "25 health" past it and steps out of the pool (1-tick frames).
std::vector<uint8_t> DemoHubHazardRecord();

// The built-in demo 2: on level 1000 the player steps the weapon drum up four times to the flame
// thrower and holds fire (1-tick frames).
std::vector<uint8_t> DemoHubWeaponsRecord();
// The built-in demos into the sample's fight arenas (1-tick frames, one player starting at the
// arena's player start, facing the fight): on 7400 the player stands by while the totem's clock
// runs out ("mission failed."); on 7401 the player takes up the flame thrower and fires bursts
// toward the body and the first wave, sweeping a little; on 7501 the player watches the Queen's
// entry, then walks toward the pods.
std::vector<uint8_t> DemoArena7400Record();
std::vector<uint8_t> DemoArena7401Record();
std::vector<uint8_t> DemoArena7501Record();
// On 7601 the player watches the giant's entry, steps toward it and stands while the first
// pickup drops; on 7602 the player watches the last boss while its meter shows and its first wave
// bursts, goes toward the far end and shoots the wave's minions as they come out of the doors,
// then goes back and shoots one of the boss's wings until it breaks, and stands while the boss
// roars and its sound script plays on.
std::vector<uint8_t> DemoArena7601Record();
std::vector<uint8_t> DemoArena7602Record();
