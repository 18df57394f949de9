// anim_bench.cpp -- animation speed: AnimDecodeBytes of a 40-bone animation against a memcpy of
// the decoded bytes (at least 1/50 of the copy rate), and ActorPose of a 40-bone actor against a
// memcpy of its 40 matrices (at most 20 copies), each pair in the same run.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/console.h"
#include "base/framestate.h"
#include "bench_report.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/level_writer.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "render/geometry.h"
#include "world/world.h"

namespace {

using namespace datagen;

// BONES sizes the animation's rotation tracks, the model's bone chain and the 16-float matrices of
// the pose baseline, so all three stay in step.
constexpr int32_t BONES = 40;
constexpr int32_t KEYS = 60;
// The times are printed per decode and per pose by dividing each round's best time by DECODES or
// POSES.
constexpr int32_t DECODES = 20;
constexpr int32_t POSES = 2000;
constexpr int ROUNDS = 5;

// Every bone turns and the root travels; cubic tracks of 10-bit values in segments of 8 keys.
Bytes Animation()
{
    AnimationWriter w;
    std::vector<std::array<float, 3>> travel;
    std::vector<int16_t> yaws;
    for (int32_t k = 0; k < KEYS; ++k) {
        travel.push_back({std::sin(k * 0.1f) * 20.0f, static_cast<float>(k), std::cos(k * 0.1f) * 5.0f});
        yaws.push_back(static_cast<int16_t>(k * 100));
    }
    // The root travel sways on x and z and climbs one unit a key on y; key 10, for example, gives
    // about {16.8, 10, 2.7}.
    w.Keys(KEYS, yaws).Header(4, 0xFFFF, 1, 1, 15.0f).Translation(travel);
    for (int32_t b = 0; b < BONES; ++b) {
        std::vector<std::array<float, 4>> turn;
        for (int32_t k = 0; k < KEYS; ++k) {
            // Each bone turns at its own rate of 0.05 * (b + 1) per key; bone 0 at key 10 gives a
            // = 0.5 * sin(0.5), about 0.24. The four values {sin(a), 0, 0, cos(a)} always have
            // unit length.
            const float a = 0.5f * std::sin(0.05f * static_cast<float>(k * (b + 1)));
            turn.push_back({std::sin(a), 0.0f, 0.0f, std::cos(a)});
        }
        w.Rotation(turn);
        BoneConstantSpec c;
        c.translation = {0.0f, 0.0f, 4.0f};
        w.Bone(b == 0 ? 0 : -1, static_cast<int16_t>(b), c);
    }
    w.Codec(0, 10, 8, 1);
    return w.Build();
}

// Radius and height are copied in as raw float bytes at offsets 4 and 8 of the 64 parameter bytes.
IntelligenceSpec Creature()
{
    IntelligenceSpec a;
    a.objectClass = 1;
    a.flags = 0x13C;
    a.params.assign(64, 0);
    const float radius = 25.0f;
    const float height = 80.0f;
    std::memcpy(a.params.data() + 4, &radius, 4);
    std::memcpy(a.params.data() + 8, &height, 4);
    return a;
}

} // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    ReserveConsoleMemory();
    const Bytes stored = Animation();
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    // A first call with no buffer and zero room gives the decoded size; zero means the animation
    // was refused, with fault naming why.
    const uint32_t size = AnimDecodeBytes(view, nullptr, 0, &fault);
    if (size == 0) {
        std::printf("anim_bench: animation refused: %s\n", fault);
        return 1;
    }
    // Both buffers take the decoded size, so the memcpy baseline moves exactly the bytes one
    // decode writes.
    std::vector<uint8_t> decoded(size);
    std::vector<uint8_t> copy(size);
    volatile uint32_t sink = 0;
    const BestPair decode = BestSecondsInTurns(
        ROUNDS,
        [&] {
            // Adding each result into the volatile sink keeps the calls from being dropped.
            for (int32_t i = 0; i < DECODES; ++i) sink = sink + AnimDecodeBytes(view, decoded.data(), size, &fault);
        },
        [&] {
            for (int32_t i = 0; i < DECODES; ++i) {
                std::memcpy(copy.data(), decoded.data(), size);
                // Writing one byte back makes each copy's result used; i runs up to 19, so this
                // needs at least 20 decoded bytes.
                decoded[static_cast<size_t>(i)] = copy[size - 1 - static_cast<size_t>(i)];
            }
        });

    // A level with one creature of a 40-bone model playing the animation.
    CartridgeSpec s = DefaultCartridgeSpec();
    // Clearing the default types leaves type 101 as the only object type.
    s.objectTypes.clear();
    const std::array<float, 6> box = {-10.0f, 0.0f, -10.0f, 10.0f, 50.0f, 10.0f};
    ObjectTypeSpec type;
    type.id = 101;
    type.objectIndex = AnimObjectIndex(box, 0, 1.0f, {100}, BoneChain(BONES), {stored});
    s.objectTypes.push_back(type);
    s.intelligence = {Creature()};
    LevelSpec level;
    level.name = "bench";
    MeshSpec mesh;
    mesh.columns = 4;
    mesh.rows = 4;
    level.collision = BuildCollisionEntry(mesh);
    InstanceRow row;
    row.position[0] = row.position[2] = 30.0f;
    row.typeId = 101;
    level.animatedInstances = AnimatedInstancesEntry({row});
    s.levels = {level};
    const Bytes image = CartridgeWriter(s).Build();
    // A nonzero answer means the image was not adopted, so there is nothing to pose.
    if (AdoptDataImage(image.data(), static_cast<uint32_t>(image.size())) != 0) return 1;
    StreamingConfig config;
    // Without threads, streaming runs on the calling thread.
    config.threads = false;
    StartStreaming(config);
    WorldContextReset();
    g_GameState.settings.difficulty = 16;
    PlayersInitForMode(&g_Players, 1, 0);
    LoadGameData(&g_WorldState, image.data());
    // This setting holds through the timed poses and is set back to 0 before streaming stops.
    SetSyncLoadFrames(1 << 30);
    g_FrameTicks = 1.0f;
    // With no actor, levelActors[0] below would not be a loaded creature.
    if (g_WorldState.actorCount < 1) {
        std::printf("anim_bench: no actor\n");
        return 1;
    }
    ActorRecord* actor = &g_WorldState.levelActors[0];
    // The actor is animated and its matrix built once, before any timed pose.
    ActorAnimate(actor);
    ActorBuildMatrix(actor, &actor->ai);
    // The model's blocks, held as the drawing holds them while it poses.
    CacheBlock* info = CacheRequest(actor->infoAddress, actor->infoSize, CACHE_NEVER_MOVED, nullptr, nullptr,
                                    "anim object info", 1);
    CacheBlock* geometry = CacheRequest(actor->geometryAddress, actor->geometrySize, CACHE_NEVER_MOVED, nullptr,
                                        ExpandAnimatedGeometry, "anim geometry", 1);
    if (!info || !geometry) {
        std::printf("anim_bench: model not loaded\n");
        return 1;
    }
    int32_t posed = 0;
    // 40 matrices of 16 floats: 640 floats, 2560 bytes per copy.
    std::vector<float> matrices(BONES * 16, 1.0f);
    std::vector<float> target(BONES * 16);
    const BestPair pose = BestSecondsInTurns(
        ROUNDS,
        [&] {
            for (int32_t i = 0; i < POSES; ++i) {
                ActorNewFrame(actor);
                MatrixPoolNextFrame(&g_WorldState.matrices);
                MatrixPoolNextFrame(&g_WorldState.matrices);
                // posed sums ActorPose's answers over every pose of every round.
                posed += ActorPose(actor, geometry, info);
                // Time moves 0.37 per pose and wraps below 59: 58.9 becomes 59.27, which wraps to
                // 0.27.
                actor->player.time = std::fmod(actor->player.time + 0.37f, KEYS - 1.0f);
            }
        },
        [&] {
            for (int32_t i = 0; i < POSES; ++i) {
                std::memcpy(target.data(), matrices.data(), BONES * 16 * sizeof(float));
                // The index wraps at 640, so it stays inside both arrays for all 2000 passes.
                matrices[static_cast<size_t>(i % (BONES * 16))] = target[static_cast<size_t>(BONES * 16 - 1 - i % (BONES * 16))];
            }
        });
    CacheRelease(geometry);
    CacheRelease(info);
    SetSyncLoadFrames(0);
    StopStreaming();

    // Each ratio is the timed step's best over its baseline's best, taken from the same rounds.
    const double decodeRatio = decode.first / decode.second;
    const double poseRatio = pose.first / pose.second;
    std::printf("AnimDecode %d bones x %d keys: %9.3f us (memcpy of %u bytes %9.3f us), %.1fx (need at most 50x)\n",
                BONES, KEYS, decode.first / DECODES * 1e6, size, decode.second / DECODES * 1e6, decodeRatio);
    std::printf("ActorPose %d bones: %9.3f us (memcpy of %d matrices %9.3f us), %.1fx (need at most 20x)\n", BONES,
                pose.first / POSES * 1e6, BONES, pose.second / POSES * 1e6, poseRatio);
    // Passing needs posed to reach 2000 * 5 = 10000 as well as both ratios within their limits.
    const bool pass = decodeRatio <= 50.0 && poseRatio <= 20.0 && posed == POSES * ROUNDS;
    if (posed != POSES * ROUNDS) std::printf("posed %d of %d\n", posed, POSES * ROUNDS);
    return ReportVerdict("anim_bench", pass);
}
