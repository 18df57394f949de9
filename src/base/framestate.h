// framestate.h -- the frame-loop words that game code reads: frame length, counters and parity.
#pragma once

#include <atomic>
#include <cstdint>

// Length of the current frame in game ticks; one tick is 1/15 s. Every timer, speed and delay of
// the game counts in ticks and is scaled by this value. The frame loop sets it (the demo player
// from the demo's frame lengths); besides them only an actor's tick changes it, for itself, through
// FrameTicksScope below.
extern float g_FrameTicks;

// One actor's tick may change the frame's ticks for itself: a tick it sits out stops them, and its
// animation row's speed and the creatures' time scale scale them. The changed value holds for the
// rest of that actor's tick and for the motion that follows it, which moves the actor by the ticks
// its tick chose. The caller holds a FrameTicksScope around the tick and the motion: it keeps the
// frame's value and puts it back when it ends, so the next actor starts from the frame's ticks.
class FrameTicksScope {
public:
    FrameTicksScope() : m_FrameTicks(g_FrameTicks) {}
    ~FrameTicksScope() { g_FrameTicks = m_FrameTicks; }
    FrameTicksScope(const FrameTicksScope&) = delete;
    FrameTicksScope& operator=(const FrameTicksScope&) = delete;

private:
    float m_FrameTicks;
};

// Inside a FrameTicksScope: the rest of the scope sees no ticks (an actor that sits this tick out).
inline void StopFrameTicks() { g_FrameTicks = 0.0f; }
// Inside a FrameTicksScope: the rest of the scope sees the ticks it sees now times factor.
inline void ScaleFrameTicks(float factor) { g_FrameTicks *= factor; }
// Game ticks in one second.
inline constexpr float TICKS_PER_SECOND = 15.0f;
// Length of the current frame in milliseconds, after smoothing and floors.
extern uint32_t g_FrameMs;
// Frames handed to the render driver; the build slot is this modulo 2.
extern uint32_t g_FrameCounter;
// 0 or 1: which set of display-list buffers the frame is built into.
extern int32_t g_FrameParity;
// The frame times the render driver answered, summed by the game loop's passes (milliseconds,
// from the start of the process). A run that writes its sound to a file mixes up to it, so the
// sound follows the frames and repeats run to run; headless runs with a pad script clock their
// input by it too.
extern std::atomic<uint64_t> g_FrameClockMs;
// Advanced once per submitted frame, reset when a demo or a loaded game starts; stands in for the
// random state while a demo plays so that demos repeat exactly.
extern uint32_t g_SecondFrameCounter;
