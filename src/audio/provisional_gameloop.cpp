// provisional_gameloop.cpp -- the speech and taunt calls of the game loop, standing in until
// speech and taunts land.
#include "audio/audio.h"

#include "base/standin.h"

void QueueSpeechPhrase(int32_t phraseId, int32_t volume)
{
    StandInNote("QueueSpeechPhrase", phraseId);
    StandInNote("QueueSpeechVolume", volume);
}

void StopSpeech() { StandInNote("StopSpeech", 0); }
void UpdateTauntPlayback() { StandInNote("UpdateTauntPlayback", 0); }
void UpdateSpeechStream() { StandInNote("UpdateSpeechStream", 0); }

void ResetTauntFiles() { StandInNote("ResetTauntFiles", 0); }
