// sim_test.cpp -- whole runs of the actor runtime in SimWorld: the same seed gives the same
// transcript, a step allocates nothing, and the actor log names what happened.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "sim_world.h"

namespace {

long g_Allocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    ++g_Allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
// The non-throwing forms (temporary buffers of the sorts) pair with the frees above too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_Allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

// A pacing creature: it idles a random while (0), walks turning until its walk is done (1),
// and is hurt now and then by a blow from its neighbour (2).
void IdleUpdate(ActorRecord* object, ActorAI* ai)
{
    if (ai->StateTimer <= 0.0f) ai->StateTimer = 5.0f + static_cast<float>(RandomInt() % 20);
    if (ai->TimeInState >= ai->StateTimer) {
        ai->StateTimer = 0.0f;
        ActorSetState(object, ai, (RandomInt() & 3) == 0 ? 2 : 1);
    }
}
void WalkUpdate(ActorRecord* object, ActorAI* ai)
{
    ActorTurnToward(object, ai, 0.1f, 1.0f);
    if (ai->TimeInState >= 8.0f) ActorSetState(object, ai, 0);
}
void HurtEnter(ActorRecord* object, ActorAI* ai)
{
    DamageRecord d;
    ActorDeliverDamage(object, ai, DamageRecordFill(&d, nullptr, 256, 25.6f, HIT_ORDINARY, nullptr));
}
void HurtUpdate(ActorRecord* object, ActorAI* ai)
{
    if (ai->LoopCount > 0) ActorSetState(object, ai, 0);
}

constexpr StateEntry kPaceRows[] = {
    {0, nullptr, IdleUpdate, nullptr, RoutineFieldKey(100), 1.0f, 5, 0},
    {1, nullptr, WalkUpdate, nullptr, RoutineFieldKey(200), 1.5f, 5, 0},
    {2, HurtEnter, HurtUpdate, nullptr, RoutineFieldKey(-1), -1.0f, 5, ROW_STOPS},
    {STATE_END, nullptr, nullptr, nullptr, RoutineFieldKey(0), 0.0f, 0, 0},
};
constexpr StateTable kPace = {nullptr, kPaceRows};

void PaceInit(ActorRecord*, ActorAI* ai)
{
    ai->StateChain = &kPace;
    ai->Update = RunRowUpdate;
    ai->TakeDamage = SimRecordHit;
}
void PaceStart(ActorRecord* object, ActorAI* ai)
{
    ActorSetState(object, ai, 0);
}
const ObjectClassOps kPaceClass = {PaceInit, PaceStart};

class SimRun : public SimWorld, public ::testing::WithParamInterface<float> {
protected:
    // A run from a fresh world context, cache and level.
    std::vector<SimTransition> Run(uint32_t seed, float ticks)
    {
        if (runs_++ > 0) {
            TearDown();
            SetUp();
        }
        g_ObjectClasses[CLASS_CREATURE] = &kPaceClass;
        LoadSim(SimCartridge({Place(T_CREATURE_A, 40.0f, 20.0f), Place(T_CREATURE_B, 100.0f, 40.0f),
                         Place(T_CREATURE_B, 160.0f, 20.0f)}));
        g_RandomState = seed;
        Step(static_cast<int32_t>(200.0f / ticks), ticks);
        return Transcript();
    }
    int32_t runs_ = 0;
};

TEST_P(SimRun, TheSameSeedGivesTheSameTranscript)
{
    const float ticks = GetParam();
    const std::vector<SimTransition> first = Run(7, ticks);
    const std::vector<SimTransition> second = Run(7, ticks);
    ASSERT_GT(first.size(), 6u);
    EXPECT_EQ(first, second);
    EXPECT_NE(Run(8, ticks), first) << "another seed paces otherwise";
    EXPECT_FALSE(SimHits().empty());
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SimRun, ::testing::Values(1.0f, 0.39f, 1.875f));

TEST_F(SimRun, AStepAllocatesNothing)
{
    Run(3, 1.0f);
    // The world's report lines go nowhere while the step is counted: the fixture's collector
    // keeps each line in a string of its own, which is the test's allocation, not the step's.
    WorldSetReportHandler([](const char*) {});
    const long before = g_Allocations;
    Step(50);
    const long allocated = g_Allocations - before;
    WorldSetReportHandler(CollectWorldReport);
    EXPECT_EQ(allocated, 0);
}

TEST_F(SimRun, TheActorLogListsBuiltActorsSwitchesDamageAndDrops)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("actor_log_" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(path);
    setenv("ULMAR2_ACTOR_LOG", path.c_str(), 1);
    ActorLogReset();
    Run(7, 1.0f);
    ActorDropItems(Placed(0), &Placed(0)->ai, AI_ITEMS_DROPPED, 0x1, 0);
    unsetenv("ULMAR2_ACTOR_LOG");
    ActorLogReset();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("built: type 101 class 1 health 5120 team -1 aggression 128"), std::string::npos) << log;
    EXPECT_NE(log.find("state -1 -> 0"), std::string::npos);
    EXPECT_NE(log.find("state 0 -> 1"), std::string::npos);
    EXPECT_NE(log.find("damage: source 000000 amount 256 kinds 0x100000"), std::string::npos);
    EXPECT_NE(log.find("drops item 1701"), std::string::npos);
    std::filesystem::remove(path);
    // A file that cannot be opened: one line on stderr, no log.
    setenv("ULMAR2_ACTOR_LOG", "/nonexistent-folder/actor.log", 1);
    ActorLogReset();
    testing::internal::CaptureStderr();
    Run(7, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("ULMAR2_ACTOR_LOG");
    ActorLogReset();
    size_t lines = 0;
    for (size_t at = err.find("actor log: cannot open"); at != std::string::npos; at = err.find("actor log: cannot open", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
}

} // namespace
