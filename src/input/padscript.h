// padscript.h -- the pad script's lines as read from text: what each line feeds and when, at a
// submitted frame or at a time of the game's clock. Parsing touches no device, so it can be fuzzed
// on its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class PadScriptKind { Joystick, Pad, Key, Mouse, JoyAxis, JoyButton, JoyHat, Focus };

// What a timed line's number counts: frames handed to the render driver (the default), or
// milliseconds of game time, the time the frame steps stepped by (a "clock ms" line before the
// timed lines), which plays the same course at any frame rate.
enum class PadScriptClock { Frames, GameMs };

struct PadScriptLine {
    PadScriptKind kind = PadScriptKind::Pad;
    int32_t line = 0;            // in the file, from 1
    int32_t frame = 0;           // submitted frames or game ms (clock); -1 for the start-up lines
    PadScriptClock clock = PadScriptClock::Frames;
    // Joystick: names and capabilities.
    std::string instanceName;
    std::string productName;
    uint32_t axisMask = 0;
    int32_t buttons = 0;
    int32_t hats = 0;
    // Pad: the local pad's state.
    int32_t pad = 0;
    uint16_t padButtons = 0;
    int8_t stickX = 0;
    int8_t stickY = 0;
    // Key (a typed text becomes key lines, Shift around capitals); Focus: down when gained.
    uint8_t scanCode = 0;
    bool down = false;
    // Mouse: motion held per read and the four buttons.
    int32_t dx = 0, dy = 0, dz = 0;
    uint8_t mouseButtons[4] = {};
    // Joystick axis, button or hat.
    int32_t joystick = 0;
    int32_t index = 0;           // axis 0..7, button 1..32, hat 1..4
    int32_t value = 0;           // hat: hundredths of degrees, -1 centred
};

struct PadScriptError {
    int32_t line;
    std::string text;
};

// Reads every line; bad ones go to errors (line and reason) and are skipped. Times must not go
// back; start-up lines (joysticks, the clock) come before the timed ones.
void ParsePadScript(std::string_view text, std::vector<PadScriptLine>& lines, std::vector<PadScriptError>& errors);

// The key that types a character, and whether Shift is held for it; false when no key does.
bool PadScriptKeyFor(char c, uint8_t* scanCode, bool* shift);
