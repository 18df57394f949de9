// render_harness.h -- what the render targets share: the data cache in pump mode over an image made
// of the input, the recording driver bound to answer texture questions and to walk every list a
// target builds, and one static display-list buffer (list operands must lie below 4 GB).
#pragma once

#include <cstring>
#include <vector>

#include "base/console.h"
#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "drivers/record/record.h"
#include "fuzz_support.h"
#include "render/displaylist.h"
#include "render/geometry.h"
#include "render/renderdriver.h"
#include "render/simplebatch.h"

namespace harness {

inline constexpr int32_t LIST_COMMANDS = 30000;
// Where a stored block starts in the image: the cache's keys are image offsets.
inline constexpr uint32_t BLOCK_KEY = 64;

inline DisplayListCommand g_List[LIST_COMMANDS];
alignas(16) inline float g_Matrices[4][16];
alignas(16) inline uint8_t g_Lights[24];
inline std::vector<uint8_t> g_Image;

inline void IgnoreReport(const char*) {}

// Starts the cache over an image of BLOCK_KEY zero bytes then the block, the driver and a list.
inline void Begin(const std::vector<uint8_t>& block)
{
    CacheSetReportHandler(IgnoreReport);
    SetRenderDriverReportHandler(IgnoreReport);
    StreamingConfig config;
    config.heapSize = 1u << 20;
    config.blockCount = 512;
    config.threads = false;
    StartStreaming(config);
    g_Image.assign(BLOCK_KEY, 0);
    g_Image.insert(g_Image.end(), block.begin(), block.end());
    g_Image.shrink_to_fit();   // exact size: a read past the image shows
    FuzzCheck(AdoptDataImage(g_Image.data(), static_cast<uint32_t>(g_Image.size())) == 0);
    RecordReset();
    FuzzCheck(BindRenderDriverOps(RecordResolve) == 1);
    ResetRenderState();
    ResetSimpBatches();
    DisplayListReportDropped();
    DisplayListOpen(g_List, LIST_COMMANDS);
    for (auto& m : g_Matrices) {
        std::memset(m, 0, sizeof m);
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    std::memset(g_Lights, 0x40, sizeof g_Lights);
    CacheOpenFrameSet(0);
}

// Faults of what the data may hold and the driver refuses command by command: a triangle naming
// a slot no load filled, and matrix codes past the matrices the caller hands over.
inline bool DataFault(DlFault f)
{
    return f == DlFault::UnloadedSlot || f == DlFault::MatrixOutsideArena || f == DlFault::UnresolvedSegment;
}

// Ends the list and has the recording driver walk it over the memory lists may reach: no
// command of it may read outside them (with tolerant, faults of the data's own commands pass).
inline void WalkList(bool tolerant = false)
{
    DisplayListUseReserve();
    FuzzCheck(DlEmit(DL_END, 0));
    RecordAddArena(g_List, sizeof g_List);
    RecordAddArena(g_Matrices, sizeof g_Matrices);
    RecordAddArena(g_Lights, sizeof g_Lights);
    RecordAddArena(reinterpret_cast<const void*>(g_ConsoleMemoryBase), CONSOLE_MEMORY_SIZE);
    RecordAddArena(g_UnitQuad, 4 * DL_VERTEX_BYTES);
    for (int32_t kind = 0; kind < 2; ++kind)
        RecordAddArena(ShadowBlobList(kind), SHADOW_BLOB_LIST_COMMANDS * sizeof(DisplayListCommand));
    RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(g_List));
    for (const DlFaultRecord& f : RecordState().faults) FuzzCheck(tolerant && DataFault(f.reason));
}

inline void End()
{
    CacheCloseFrameSet();
    CacheReleaseFrameSet(0);
    while (CacheThreadStep()) {}
    char why[256] = "";
    FuzzCheck(CacheCheckInvariants(why, sizeof why));
    DisplayListClose();
    UnbindRenderDriver();
    StopStreaming();
    CacheSetReportHandler(nullptr);
    SetRenderDriverReportHandler(nullptr);
}

} // namespace harness
