// cinema_state.h -- puts the cut-scene player's state where a test of another subsystem needs it
// (playing or not, the camera span holding the clock or not, held, the key), without a record.
#pragma once

#include <cstdint>

#include "support/standin.h"
#include "world/world.h"

// Notes the cut-scene requests as stand-in calls, so that tests read them with StandInCount.
inline void CinemaTestNoteRequests(const char* call, int32_t key)
{
    StandInNote(call, key);
}

// Clears the player (nothing plays, nothing pending), enables cut-scenes and notes the requests.
inline void CinemaTestReset()
{
    CinemaReset();
    CinemaEnable();
    CinemaWatch(CinemaTestNoteRequests);
}

// A cut-scene that plays with its clock inside (camera 1) or before (camera 0) a one-second span.
inline void CinemaTestPlay(int32_t playing, int32_t camera = 0, int32_t key = -1, int32_t held = 0)
{
    CinemaState& c = g_CinemaState;
    c.playing = playing;
    c.spanStart = 0.0f;
    c.spanEnd = 1.0f;
    c.endTime = 1.0f;
    c.clock = camera ? 0.5f : -1.0f;
    c.key = key;
    c.held = held;
}
