// demo.h -- attract demos and the benchmark: recorded input streams played into the pads with a
// recorded frame length per frame, so that playback repeats exactly.
#pragma once

#include <cstdint>

// A recorded demo: 20 signed 16-bit words (most significant byte first), then the bit streams.
// Words: 0 player count, 1 level, 2 bit offset of the frame-length stream, 3 frames to play,
// 4-7 per-slot character, 8-11, 12-15, 16-19 per-slot bit offsets of the button, stick-x and
// stick-y streams. Bit offsets count from the record's start; readers never pass its size.
struct DemoRecord {
    const uint8_t* bytes;
    uint32_t size;
};

inline constexpr int32_t DEMO_HEADER_WORDS = 20;

// The demos in play order: a null-ended list of records. The built-in list until a test
// installs its own.
extern const DemoRecord* const* g_DemoList;
extern const DemoRecord* const g_BuiltInDemos[];

// Arms the next demo: the next gameplay start plays it.
void ArmAttractDemo();
// From the gameplay start: when armed, starts the demo at the list position and moves on; the
// end of the list wraps and marks a lap.
void NextDemo();
void StartDemo(const DemoRecord* record);
// The demo's player count while one plays or is starting, else 0.
int32_t IsDemoPlaying();
void StepDemoPlayback();
// Puts back the settings saved when the demo started, and disarms and stops the demo.
void RestoreDemoSettings();
// At game-loop start: disarms and stops the demo, back to the first of the list.
void DemoResetState();
// Frame step, while a demo plays: advances the frame-length stream by one frame; g_FrameMs :=
// its value in 1/60-second fields.
void DemoAdvanceFrameLength();
// Frame step, while a demo plays: the frame time from the recorded fields, whatever the real rate.
void DemoApplyFrameTime();
// End of the controller gathering, while a demo plays: steps the playback, then the demo pads'
// latched pressed mask follows their recorded held mask.
void DemoOverridePads();
// Laps of the demo list completed and started again (the frame-rate overlay reads it).
int32_t DemoLapCount();

// Marks a demo as playing (non-zero) or not, for tests of code that behaves differently in demos.
void SetDemoPlayingForTest(int32_t playing);
