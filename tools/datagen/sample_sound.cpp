// sample_sound.cpp -- the sample tree's sound files.
#include "datagen/sample_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace datagen {

namespace {

constexpr int16_t TONE_AMPLITUDE = 12000;
constexpr uint32_t BANK_FILE_RATE = 11025;
// The speech runs: phrases 300..407 hold the slots 0..107 (the pickups', the player's and the
// mission texts' phrases among them), and the credits' phrase 614 slot 108, whose run is the
// speech-bank entries 202..211.
constexpr uint32_t SAMPLE_FIRST_PHRASE = 300;
constexpr uint32_t SAMPLE_PHRASE_SLOTS = 108;
constexpr uint32_t SAMPLE_CREDITS_PHRASE = 614;

// The sample tree's effects, each one layer playing a tone of its own: the pad menus' confirm (300)
// and move (301), 414 and 436, the flame thrower's two loops (424 held, 425 burning), the pickups'
// sounds (5000 weapons and ammunition, 5001 health and power-ups), the melee swing, the bow's
// release and the flare's shot (470-472), the footsteps (925-929), the level transition (3040), the ambient
// effects (120, 40, 61, 91: single instance, as the engine replays them while they play), 552, and
// the sample that the program at index 822 holds (27, played as 913 once rewritten).
struct SampleProgram {
    uint32_t effectId;
    const char* name;
    uint16_t sampleId;
    double hz;
    uint16_t flags;
};
constexpr uint16_t SINGLE_INSTANCE = 0x1;
constexpr SampleProgram SAMPLE_PROGRAMS[] = {
    {40, "Ambient40", 21, 110.0, SINGLE_INSTANCE},
    {61, "Ambient61", 23, 130.8, SINGLE_INSTANCE},
    {91, "Ambient91", 24, 146.8, SINGLE_INSTANCE},
    {120, "Ambient120", 20, 98.0, SINGLE_INSTANCE},
    {300, "MenuConfirm", 10, 880.0, 0},
    {301, "MenuMove", 11, 660.0, 0},
    {414, "Effect414", 12, 523.3, 0},
    {424, "FlameHeld", 46, 311.1, 0},
    {425, "FlameBurn", 47, 329.6, 0},
    {436, "Effect436", 13, 587.3, 0},
    {470, "TuskSwing", 51, 185.0, 0},
    {471, "BowRelease", 52, 587.3, 0},
    {472, "FlareShot", 53, 440.0, 0},
    {552, "Effect552", 25, 440.0, 0},
    {925, "Footstep1", 14, 196.0, 0},
    {926, "Footstep2", 15, 207.7, 0},
    {927, "Footstep3", 16, 220.0, 0},
    {928, "Footstep4", 17, 233.1, 0},
    {929, "Footstep5", 18, 246.9, 0},
    {3040, "LevelTransition", 19, 392.0, 0},
    {5000, "PickupItem", 48, 698.5, 0},
    {5001, "PickupHealth", 49, 784.0, 0},
};
// Programs without layers fill the table up to the program at this index, whose layer plays
// sample 27 (which the engine rewrites to 913 for this index).
constexpr int32_t SAMPLE_REWRITTEN_PROGRAM = 822;
constexpr uint32_t SAMPLE_FILLER_EFFECTS = 5000;
constexpr uint16_t SAMPLE_REWRITTEN_FROM = 27;
constexpr uint16_t SAMPLE_REWRITTEN_TO = 913;
// The last boss's sounds, after the filler (the table stays in ascending effect order): its
// break cry (10105), the loop while a part regrows (15137), its roars (tables C and E) and the
// opening's cue (15111). Low tones of their own, on samples 30 and up.
constexpr SampleProgram BOSS_PROGRAMS[] = {
    {10105, "BossBreak", 30, 123.5, 0},  {15100, "BossTail0", 31, 82.4, 0},   {15101, "BossRoar1", 32, 87.3, 0},
    {15102, "BossRoar2", 33, 92.5, 0},   {15105, "BossOpen5", 34, 98.0, 0},   {15106, "BossTail6", 35, 103.8, 0},
    {15107, "BossTail7", 36, 110.0, 0},  {15108, "BossTail8", 37, 116.5, 0},  {15109, "BossTail9", 38, 130.8, 0},
    {15110, "BossTail10", 39, 138.6, 0}, {15111, "BossCue", 40, 146.8, 0},    {15112, "BossTail12", 41, 155.6, 0},
    {15113, "BossTail13", 42, 164.8, 0}, {15115, "BossTail15", 43, 174.6, 0}, {15116, "BossTail16", 44, 185.0, 0},
    {15137, "BossRegrow", 45, 65.4, SINGLE_INSTANCE},
};
// The player's jump (15041), after the filler too; merged into the table in effect order.
constexpr SampleProgram LATE_PLAYER_PROGRAMS[] = {
    {15041, "PlayerJump", 50, 261.6, 0},
};

// The tone's pitch when a program points at the sample, else 0.
double ToneOf(int32_t sampleId)
{
    for (const SampleProgram& p : SAMPLE_PROGRAMS)
        if (p.sampleId == sampleId)
            return p.hz;
    for (const SampleProgram& p : BOSS_PROGRAMS)
        if (p.sampleId == sampleId)
            return p.hz;
    for (const SampleProgram& p : LATE_PLAYER_PROGRAMS)
        if (p.sampleId == sampleId)
            return p.hz;
    if (sampleId == SAMPLE_REWRITTEN_FROM || sampleId == SAMPLE_REWRITTEN_TO)
        return 349.2;
    return 0.0;
}

SampleEntryDesc EffectEntry(int32_t sampleId, uint32_t rate, bool coded)
{
    const double hz = ToneOf(sampleId);
    const uint32_t silence = rate * SAMPLE_SILENCE_MS / 1000;
    if (coded) {
        if (hz == 0.0)
            return CodedSilence(silence, rate);
        // Coding searches every code for every sample: a tone is coded once per process, however
        // many sample trees a test program writes.
        static std::mutex lock;
        static std::map<std::pair<double, uint32_t>, SampleEntryDesc> codedTones;
        std::lock_guard<std::mutex> hold(lock);
        const auto key = std::make_pair(hz, rate);
        auto it = codedTones.find(key);
        if (it == codedTones.end())
            it = codedTones.emplace(key, CodedEntryFromPcm(ToneSamples(hz, SAMPLE_TONE_MS, rate, TONE_AMPLITUDE), 4, 4, rate)).first;
        return it->second;
    }
    if (hz == 0.0)
        return RiffEntry(std::vector<int16_t>(silence, 0), rate);
    return RiffEntry(ToneSamples(hz, SAMPLE_TONE_MS, rate, TONE_AMPLITUDE), rate);
}

// A bank of short tones at 11,025 Hz, named after the pattern; the pitch climbs a semitone an
// entry and starts again every two octaves.
Bytes ToneBank(int32_t entries, const char* namePattern, double baseHz, uint32_t ms)
{
    SampleBankWriter bank;
    for (int32_t i = 0; i < entries; ++i) {
        const double hz = baseHz * std::pow(2.0, (i % 24) / 12.0);
        bank.entries.push_back(
            RiffEntry(ToneSamples(hz, ms, BANK_FILE_RATE, TONE_AMPLITUDE), BANK_FILE_RATE));
        char name[32];
        std::snprintf(name, sizeof name, namePattern, i);
        bank.entryNames.push_back(name);
    }
    return bank.Build();
}

// The row's program: one layer playing its sample with its flags.
SoundProgramDesc ProgramOf(const SampleProgram& p)
{
    SoundProgramDesc program;
    program.effectId = p.effectId;
    program.name = p.name;
    SoundLayerDesc layer;
    layer.sampleId = p.sampleId;
    layer.flags = p.flags;
    program.layers.push_back(layer);
    return program;
}

}  // namespace

SoundProgramWriter SampleSoundPrograms()
{
    SoundProgramWriter table;
    for (const SampleProgram& p : SAMPLE_PROGRAMS)
        table.programs.push_back(ProgramOf(p));
    for (int32_t i = static_cast<int32_t>(table.programs.size()); i <= SAMPLE_REWRITTEN_PROGRAM;
         ++i) {
        SoundProgramDesc program;
        program.effectId = SAMPLE_FILLER_EFFECTS + static_cast<uint32_t>(i);
        char name[32];
        std::snprintf(name, sizeof name, "Unused%d", i);
        program.name = name;
        table.programs.push_back(program);
    }
    SoundLayerDesc layer;
    layer.sampleId = SAMPLE_REWRITTEN_FROM;
    table.programs.back().name = "Rewritten822";
    table.programs.back().layers.push_back(layer);
    for (const SampleProgram& p : BOSS_PROGRAMS)
        table.programs.push_back(ProgramOf(p));
    for (const SampleProgram& p : LATE_PLAYER_PROGRAMS)
        table.programs.push_back(ProgramOf(p));
    // The engine searches the ids: the programs after the rewritten one go in effect order.
    std::stable_sort(table.programs.begin() + SAMPLE_REWRITTEN_PROGRAM + 1, table.programs.end(),
                     [](const SoundProgramDesc& a, const SoundProgramDesc& b) { return a.effectId < b.effectId; });
    return table;
}

Bytes SampleEffectsBank(uint32_t rate, bool coded)
{
    SampleBankWriter bank;
    for (int32_t i = 0; i < SAMPLE_EFFECTS_ENTRIES; ++i)
        bank.entries.push_back(EffectEntry(i, rate, coded));
    return bank.Build();
}

Bytes SampleProgramTable()
{
    return SampleSoundPrograms().Build();
}

Bytes SampleSpeechRunTable()
{
    SpeechRunWriter runs;
    for (uint32_t slot = 0; slot < SAMPLE_PHRASE_SLOTS; ++slot)
        runs.runs.push_back({SAMPLE_FIRST_PHRASE + slot, 0});
    runs.runs.push_back({SAMPLE_CREDITS_PHRASE, 0});
    return runs.Build();
}

Bytes SampleTauntBank()
{
    return ToneBank(SAMPLE_TAUNT_ENTRIES, "taunt%d", 330.0, 60);
}

Bytes SampleSpeechBank()
{
    return ToneBank(SAMPLE_SPEECH_ENTRIES, "speech%d", 220.0, 100);
}

Bytes SampleTauntFile(double hz)
{
    return BuildWaveFile(RiffEntry(ToneSamples(hz, 200, BANK_FILE_RATE, TONE_AMPLITUDE), BANK_FILE_RATE));
}


}  // namespace datagen
