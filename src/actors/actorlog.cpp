// actorlog.cpp -- the actor log: when ULMAR2_ACTOR_LOG names a file, one line per AI built at
// level start, state switch, damage, drop and release is appended to it (game thread only).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "actors/actorlog.h"
#include "actors/actors.h"
#include "actors/particles.h"
#include "world/world.h"

// Appends one text line per actor or particle event to the file named by ULMAR2_ACTOR_LOG. LogFile
// reads the variable on first use and opens the file once for appending. Every writer goes through
// Line, which asks LogFile for the file and does nothing when there is none. g_ActorLogOff shows
// the off state only after that first look, so writers that test it first still reach LogFile
// once. ActorLogReset closes the file and returns to the unread state.
int32_t g_ActorLogOff = 0;

namespace {

// Unread until the first LogFile call; Open and Off then hold until ActorLogReset.
enum class LogState : uint8_t { Unread, Open, Off };

LogState s_State = LogState::Unread;
FILE* s_File = nullptr;

FILE* LogFile()
{
    if (s_State == LogState::Unread) {
        // Off is set first, so a missing, empty or unopenable path leaves the log off and the
        // variable is not read again.
        s_State = LogState::Off;
        const char* path = std::getenv("ULMAR2_ACTOR_LOG");
        if (path && *path) {
            s_File = std::fopen(path, "a");
            if (s_File) s_State = LogState::Open;
            else std::fprintf(stderr, "actor log: cannot open %s; no actor log is kept\n", path);
        }
    }
    // Refreshed on every call, so the flag follows a reset as soon as any writer runs.
    g_ActorLogOff = s_State == LogState::Off ? 1 : 0;
    return s_State == LogState::Open ? s_File : nullptr;
}

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...)
{
    FILE* file = LogFile();
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    // Flushed per line, so each line is in the file when the call returns.
    std::fflush(file);
}

uint32_t SerialOf(const ActorRecord* actor)
{
    // Drops the serial's low 10 bits; the rest prints as six hex digits.
    return actor->serial >> 10;
}

} // namespace

void ActorLogReset()
{
    // With the state back to Unread and the flag cleared, the next writer reads the variable
    // again.
    if (s_File) std::fclose(s_File);
    s_File = nullptr;
    s_State = LogState::Unread;
    g_ActorLogOff = 0;
}

void ActorLogLevelActors(ActorRecord* actors, int32_t count)
{
    // One look before the loop, so an off log skips the whole walk over the actors.
    if (!LogFile()) return;
    for (int32_t i = 0; i < count; ++i) {
        const ActorRecord* a = &actors[i];
        Line("actor %06x built: type %d class %d health %d team %d aggression %u", SerialOf(a), a->typeId, ClassOf(a),
             a->ai.Health, a->ai.Team, a->ai.Aggression);
    }
}

void ActorLogStateSwitch(const ActorRecord* actor, int32_t from, int32_t to)
{
    Line("actor %06x state %d -> %d at frame %u", SerialOf(actor), from, to, g_WorldState.levelFrameCounter);
}

void ActorLogDamage(const ActorRecord* victim, const DamageRecord* damage)
{
    const ObjectHeader* source = damage->Source;
    // 0 for a null source and for any source that is not an actor, such as a particle.
    const uint32_t sourceSerial = source && source->objectClass == OBJECT_ACTOR
                                      ? SerialOf(reinterpret_cast<const ActorRecord*>(source))
                                      : 0;
    Line("actor %06x damage: source %06x amount %d kinds 0x%x health %d", SerialOf(victim), sourceSerial,
         damage->Amount, damage->HitFlags, victim->ai.Health);
}

void ActorLogDrop(const ActorRecord* actor, int32_t item)
{
    Line("actor %06x drops item %d", SerialOf(actor), item);
}

void ActorLogDeactivate(const ActorRecord* actor)
{
    // Once the log is known off, the line is skipped before formatting; before the first look the
    // flag is 0 and Line decides.
    if (g_ActorLogOff) return;
    Line("actor %06x deactivated at frame %u", SerialOf(actor), g_WorldState.levelFrameCounter);
}

void ActorLogProduce(const ActorRecord* generator, int32_t product)
{
    Line("actor %06x produces %d", SerialOf(generator), product);
}

void ActorLogFireEvent(const ActorRecord* actor, int32_t event)
{
    if (g_ActorLogOff) return;
    Line("actor %06x fires event %d at frame %u", SerialOf(actor), event, g_WorldState.levelFrameCounter);
}

void ActorLogRailTurn(const ActorRecord* actor, int32_t end)
{
    if (g_ActorLogOff) return;
    Line("actor %06x rail turns at end %d at frame %u", SerialOf(actor), end, g_WorldState.levelFrameCounter);
}

void ActorLogRelease(const ActorRecord* actor)
{
    Line("actor %06x released", SerialOf(actor));
}

void ParticleLogSpawn(int32_t effectId, int32_t count)
{
    if (g_ActorLogOff) return;
    Line("particles of effect %d spawned: %d at frame %u", effectId, count, g_WorldState.levelFrameCounter);
}

void ParticleLogEnd(const ParticleSlot* particle, const char* why)
{
    if (g_ActorLogOff) return;
    Line("particle of effect %d ends by %s at frame %u", particle->header.typeIndex, why,
         g_WorldState.levelFrameCounter);
}
