// particle_effects_fuzz.cpp -- fuzz target: any bytes as the "particle effects" table (the
// choice byte bounds the objects index): opened through its checks, every record taken as a
// view, every sub-record of a sound view read whole, and every impact slot read as the impacts
// read it. A view never points outside the bytes.
#include <cstdint>
#include <cstring>

#include "actors/particles.h"
#include "base/bytes.h"
#include "base/math.h"
#include "fuzz_support.h"

namespace {

uint32_t ReadWhole(const uint8_t* p, uint32_t size)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += p[i];
    return sum;
}

bool Inside(const ParticleEffectsTable& t, const uint8_t* p, uint32_t size)
{
    return p >= t.data.data && p + size <= t.data.data + t.data.size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const ByteView stored{in.bytes.data(), static_cast<uint32_t>(in.bytes.size())};
    ParticleEffectsTable table;
    char why[160] = "";
    if (!ParticleEffectsOpen(stored, in.choice, &table, why, sizeof why)) return 0;
    FuzzCheck(table.count >= 0);
    uint32_t sum = 0;
    for (int32_t i = 0; i < table.count; ++i) {
        sum += static_cast<uint32_t>(ParticleEffectId(&table, i));
        ParticleEffectView v;
        if (!ParticleEffectRecordView(&table, i, &v, why, sizeof why)) continue;
        FuzzCheck(v.model < static_cast<int32_t>(in.choice));
        FuzzCheck(Inside(table, v.impact, EFFECT_IMPACT_BYTES) && Inside(table, v.offset, EFFECT_OFFSET_BYTES) &&
                  Inside(table, v.rotation, EFFECT_ROTATION_BYTES) && Inside(table, v.size, EFFECT_SIZE_BYTES) &&
                  Inside(table, v.direction, EFFECT_DIRECTION_BYTES) && Inside(table, v.wobble, EFFECT_WOBBLE_BYTES) &&
                  Inside(table, v.motion, EFFECT_MOTION_BYTES) && Inside(table, v.colour, EFFECT_COLOUR_BYTES) &&
                  Inside(table, v.spawn, EFFECT_SPAWN_BYTES));
        for (const auto& [p, n] : {std::pair{v.impact, EFFECT_IMPACT_BYTES}, {v.offset, EFFECT_OFFSET_BYTES},
                                   {v.rotation, EFFECT_ROTATION_BYTES}, {v.size, EFFECT_SIZE_BYTES},
                                   {v.direction, EFFECT_DIRECTION_BYTES}, {v.wobble, EFFECT_WOBBLE_BYTES},
                                   {v.motion, EFFECT_MOTION_BYTES}, {v.colour, EFFECT_COLOUR_BYTES},
                                   {v.spawn, EFFECT_SPAWN_BYTES}})
            sum += ReadWhole(p, n);
        const EffectSpawnParams sp = EffectSpawnParamsOf(&v);
        FuzzCheck(sp.drawList < PARTICLE_DRAW_LISTS);
        for (int32_t m = 0; m < IMPACT_SLOTS; ++m) {
            const ImpactItems items = ImpactSlot(&v, m);
            sum += items.effect + items.event + items.sound + items.params[0] + items.params[1];
            // Every slot's event is looked up as the impacts do: rows outside the table give 0.
            sum += EventRowFlags(items.event);
            sum += static_cast<uint32_t>(ParticleImpactMaterialSlot(items.params[0] & 0xFF));
            FuzzCheck(ParticleImpactMaterialSlot(static_cast<int32_t>(items.params[1] & 0xFF)) <= 9);
        }
        for (int32_t k = 0; k < 6; ++k) sum += static_cast<uint32_t>(DecodeRandomRange(ReadU32(v.size + 4 * k)) != 0.0f);
        int32_t first = 0;
        int32_t last = 0;
        FuzzCheck(ParticleEffectRange(&table, ParticleEffectId(&table, i), &first, &last) == 1);
        FuzzCheck(first <= i && i <= last);
    }
    FuzzCheck(sum != 0xFFFFFFFFu || table.count > 0);
    return 0;
}
