// sky_layers_fuzz.cpp -- fuzz target: any bytes as a level's sky-layers block. The records taken
// lie inside the bytes (at most 16) and read as finite numbers; one view's layers then step over
// them for a few frames of different lengths with group masks from the choice byte and the bytes,
// a camera now above and now below a liquid surface: never more than four active, the active bits
// always those of the active list, every fade within 0..1, the scrolls within +-20480.
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "base/framestate.h"
#include "fuzz_support.h"
#include "player/views.h"

namespace {

void CheckLayers(const ViewSkyLayers& s)
{
    uint16_t bits = 0;
    int32_t active = 0;
    for (auto* l = static_cast<const SkyLayer*>(s.activeLayers.head); l != nullptr;
         l = static_cast<const SkyLayer*>(l->links.next)) {
        FuzzCheck(++active <= SKY_LAYERS_PER_VIEW);
        FuzzCheck((bits & l->bit) == 0);
        bits = static_cast<uint16_t>(bits | l->bit);
        FuzzCheck(l->fade >= 0.0f && l->fade <= 1.0f);
        FuzzCheck(std::fabs(l->scrollS) <= 20480.0f && std::fabs(l->scrollT) <= 20480.0f);
        FuzzCheck(std::isfinite(l->clock));
        FuzzCheck(l->def.texture != 0);
    }
    FuzzCheck(bits == s.activeBits);
    FuzzCheck(active + s.freeLayers.count == SKY_LAYERS_PER_VIEW);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t>& bytes = in.bytes;   // exact size: a read past the end is caught
    const ByteView block{bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
    const uint8_t* records = nullptr;
    const int32_t count = SkyLayerBlockRecords(block, &records);
    FuzzCheck(count >= 0 && count <= SKY_LAYER_MAX_RECORDS);
    FuzzCheck(count == 0 || (records == bytes.data() + SKY_LAYER_BLOCK_HEADER &&
                             SKY_LAYER_BLOCK_HEADER + static_cast<size_t>(count) * SKY_LAYER_RECORD_BYTES <= bytes.size()));
    for (int32_t i = 0; i < count; ++i) {
        const SkyLayerDef d = SkyLayerDefRead(records + static_cast<size_t>(i) * SKY_LAYER_RECORD_BYTES);
        for (float f : {d.scrollSpeed, d.textureScale, d.animationSpeed, d.baseHeight, d.fadeDistance, d.cameraFollow,
                        d.fadeRate})
            FuzzCheck(std::isfinite(f));
    }

    auto view = std::make_unique<ViewRecord>();
    view->showsBody = in.choice & 1;
    view->cameraPosition[1] = 40.0f;
    SkyLayersReset(view.get());
    CheckLayers(view->skyLayers);
    const float ticks[4] = {1.0f, 0.39f, 1.875f, 0.0f};
    const float saved = g_FrameTicks;
    for (int32_t frame = 0; frame < 48; ++frame) {
        g_FrameTicks = ticks[(frame + in.choice) & 3];
        // The group changes every few frames: all layers, the choice's, the block's own bytes, none.
        uint16_t mask = 0xFFFF;
        switch ((frame / 6 + (in.choice >> 1)) & 3) {
        case 1: mask = static_cast<uint16_t>(in.choice * 0x0101u); break;
        case 2: mask = bytes.size() >= 2 ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8) : 0x5; break;
        case 3: mask = 0; break;
        default: break;
        }
        const int32_t below = (frame >> 3) & 1;
        SkyLayersUpdate(&view->skyLayers, records, count, mask, 10.0f, below, 25.0f, view.get());
        CheckLayers(view->skyLayers);
    }
    g_FrameTicks = saved;
    return 0;
}
