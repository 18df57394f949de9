// lights_fuzz.cpp -- fuzz target: any bytes as a stored level light (72 bytes) and stored geometry.
// A light the set-up refuses leaves the volume cleared; an accepted volume holds finite words, a
// box of min <= max and lights its unit space only, with falloffs that are numbers. The geometry
// is then lit as the program lights it: through the "lit vertices" derived request over the
// level's volumes and over a grid section holding the volume, plain or skinned. A build gives the
// documented layout inside the block; a refusal comes with its fault.
#include "base/bytes.h"
#include "base/cheatbits.h"
#include "data/tables.h"
#include "render/lights.h"
#include "render/renderhooks.h"
#include "render_harness.h"

#include <cmath>

namespace {

constexpr uint32_t LIT_KEY = 0x380001u << 10;
const float WIDE[6] = {-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f};
alignas(16) float g_Bones[16][16];

bool Cleared(const LightVolume& v)
{
    const LightVolume zero{};
    return std::memcmp(&v, &zero, sizeof v) == 0;
}

void CheckVolume(const LightVolume& v)
{
    if (*g_RenderHooks.activeCheats & CHEAT_BLACKOUT)
        for (float c : v.colour) FuzzCheck(c == 0.0f);
    for (int32_t i = 0; i < 3; ++i) FuzzCheck(v.bounds[i] <= v.bounds[3 + i]);
    // Points of the unit space, and one outside it.
    const float points[4][3] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.25f, -0.5f}, {0.9f, 0.1f, 0.1f}, {1.5f, 0.0f, 0.0f}};
    for (const auto& p : points) {
        float direction[3];
        float falloff = -1.0f;
        const int32_t lit = LightAtVertex(&v, p[0], p[1], p[2], direction, &falloff);
        if (p[0] >= 1.0f) FuzzCheck(lit == 0 && falloff == 0.0f);
        if (!lit) continue;
        FuzzCheck(!std::isnan(falloff));
        for (float d : direction) FuzzCheck(!std::isnan(d));
    }
    const float flicker = LightFlickerValue(&v);
    FuzzCheck(std::isfinite(flicker));
}

// The lit block: {0, 0} and the table, or {1, 16, table + 16, mark}, the table and R, G, B, 0
// per vertex within 30..225.
void CheckLit(const CacheBlock* lit, uint32_t tableSize, int64_t vertices)
{
    FuzzCheck(lit->data != nullptr && lit->size >= 8);
    if (ReadU32(lit->data) == 0) {
        FuzzCheck(ReadU32(lit->data + 4) == 0 && lit->size == 8 + tableSize);
        return;
    }
    FuzzCheck(ReadU32(lit->data) == 1 && ReadU32(lit->data + 4) == 16 && ReadU32(lit->data + 8) == tableSize + 16 &&
              ReadU32(lit->data + 12) == LIT_VERTICES_MARK);
    FuzzCheck(lit->size == 16 + tableSize + 4 * vertices);
    const uint8_t* colours = lit->data + 16 + tableSize;
    for (int64_t i = 0; i < vertices; ++i)
        for (int32_t c = 0; c < 3; ++c) FuzzCheck(colours[4 * i + c] >= 30 && colours[4 * i + c] <= 225);
}

int64_t VertexCount(ByteView table)
{
    int64_t n = 0;
    for (int32_t a = 0; a < TableCount(table); ++a) {
        ByteView array;
        if (TableEntryView(table, a, &array) && array.size >= 8) n += static_cast<int32_t>(ReadU32(array.data + 4));
    }
    return n;
}

void Light(const std::vector<uint8_t>& stored, const LightVolume& volume, bool accepted, uint8_t choice)
{
    harness::Begin(stored);
    CacheBlock* geometry = CacheRequest(harness::BLOCK_KEY, static_cast<uint32_t>(stored.size()), 0, nullptr,
                                        ExpandStaticGeometry, "geometry", 1);
    if (geometry != nullptr && geometry->data != nullptr) {
        ByteView table;
        FuzzCheck(TableEntryView(ByteView{geometry->data, geometry->size}, GEOMETRY_VERTEX_TABLE, &table));
        const int64_t vertices = VertexCount(table);
        const int32_t skinned = (choice >> 1) & 1;
        const int32_t matrixCount = choice >> 4;

        // Over the level's volumes, through the derived request.
        const LightVolumeList list{&volume, accepted ? 1 : 0};
        SetLevelLightVolumes(&list, 1);
        LitVerticesParams params{{WIDE[0], WIDE[1], WIDE[2], WIDE[3], WIDE[4], WIDE[5]},
                                 skinned ? g_Bones[0] : nullptr, matrixCount, skinned};
        CacheBlock* lit = CacheRequestDerived(LIT_KEY, geometry, nullptr, 0, &params, LitVerticesRoutine,
                                              "lit vertices", 1);
        if (lit != nullptr) {
            CheckLit(lit, table.size, vertices);
            CacheRelease(lit);
        }
        SetLevelLightVolumes(nullptr, 0);

        // Over a grid section whose entry 2 holds the volume.
        if (accepted) {
            alignas(16) static uint8_t section[8 + 4 * 4 + 8 + sizeof(LightVolume)];
            const uint32_t header = 24;   // table of 3 entries
            const uint32_t words[6] = {3, header, header, header, header + 8 + sizeof(LightVolume), 0};
            std::memcpy(section, words, sizeof words - 4);
            const uint32_t records[2] = {sizeof(LightVolume), 1};
            std::memcpy(section + header, records, sizeof records);
            std::memcpy(section + header + 8, &volume, sizeof volume);
            CacheBlock sectionBlock{};
            sectionBlock.data = section;
            sectionBlock.size = sizeof section;
            const char* fault = nullptr;
            CacheBlock* built = BuildLitVertices(geometry, &sectionBlock, WIDE, skinned ? g_Bones[0] : nullptr,
                                                 matrixCount, skinned, &fault);
            if (built != nullptr) {
                FuzzCheck(fault == nullptr);
                CheckLit(built, table.size, vertices);
                CacheFree(built);
            }
        }
    }
    if (geometry != nullptr) CacheRelease(geometry);
    harness::End();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const size_t lightBytes = std::min<size_t>(in.bytes.size(), STORED_LIGHT_BYTES);
    std::vector<uint8_t> light(in.bytes.begin(), in.bytes.begin() + static_cast<ptrdiff_t>(lightBytes));
    light.resize(STORED_LIGHT_BYTES, 0);   // exact size
    const std::vector<uint8_t> stored(in.bytes.begin() + static_cast<ptrdiff_t>(lightBytes), in.bytes.end());

    for (auto& m : g_Bones) {
        std::memset(m, 0, sizeof m);
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    // The game's words the lighting reads: the cheats (lights off, hue colours) and the gamma.
    static uint32_t s_Cheats;
    static int32_t s_Gamma;
    s_Cheats = ((in.choice & 4) ? CHEAT_BLACKOUT : 0) | ((in.choice & 8) ? CHEAT_SUGARY_STRIPES : 0);
    s_Gamma = (in.choice & 1) ? 51 : 0;
    const RenderHooks hooks = g_RenderHooks;
    g_RenderHooks.activeCheats = &s_Cheats;
    g_RenderHooks.lightingGamma = &s_Gamma;
    LightVolume volume;
    std::memset(&volume, 0x5A, sizeof volume);
    const int32_t accepted = SetupLightRecord(&volume, light.data());
    FuzzCheck(accepted == 0 || accepted == 1);
    if (!accepted) {
        FuzzCheck(Cleared(volume));
    } else {
        CheckVolume(volume);
    }
    if (!stored.empty() && stored.size() <= 0x40000) Light(stored, volume, accepted != 0, in.choice);
    g_RenderHooks = hooks;
    return 0;
}
