// record_exports.cpp -- the GFXDLL_ names of a recording driver library. One source makes
// Video_Record.so and the test libraries; switches leave operations out or change what
// GFXDLL_GetDriverInfo answers:
//   RECORD_LIB_RECORDS       records offered (default 1), never more than the free count
//   RECORD_LIB_CLAIM_EXTRA   added to the count answered (a library that claims too many)
//   RECORD_LIB_NO_INFO, RECORD_LIB_NO_DUMP, RECORD_LIB_NO_PROCESS   leave that operation out
#include <stdio.h>
#include <string.h>

#include "drivers/record/record.h"

#ifndef RECORD_LIB_RECORDS
// With no build switch, GFXDLL_GetDriverInfo offers one record.
#define RECORD_LIB_RECORDS 1
#endif
#ifndef RECORD_LIB_CLAIM_EXTRA
// With no build switch, the count answered equals the records actually written.
#define RECORD_LIB_CLAIM_EXTRA 0
#endif

// Tests reach this copy's state through this name (the copy linked into them is another one).
GFXDLL_EXPORT RecordDriverState* RecordLibraryState(void)
{
    // Each library copy has its own RecordState(), so a test reads this copy only through this
    // exported name, never through the RecordState it links itself.
    return &RecordState();
}

#ifndef RECORD_LIB_NO_INFO
GFXDLL_EXPORT int32_t GFXDLL_GetDriverInfo(plat::Window*, RenderDriverRecord* records, const char* baseName,
                                           int32_t freeRecords)
{
    // A null records array or base name writes nothing and answers 0, even when
    // RECORD_LIB_CLAIM_EXTRA is set.
    if (!records || !baseName) return 0;
    // The smaller of the offered and free counts, with a negative free count taken as 0: offering
    // 3 with 2 free fills 2, with 0 or -1 free it fills none.
    const int32_t filled = RECORD_LIB_RECORDS < freeRecords ? RECORD_LIB_RECORDS : (freeRecords < 0 ? 0 : freeRecords);
    for (int32_t i = 0; i < filled; ++i) {
        RenderDriverRecord& r = records[i];
        // Zeroing first leaves every field not set below at 0; snprintf cuts each name to its
        // field and still ends it.
        memset(&r, 0, sizeof r);
        // For base name "Video_Record" and i = 0 this gives "Video_Record 0", library
        // "Video_Record.so" and display name "Record 0".
        snprintf(r.driverName, sizeof r.driverName, "%s %d", baseName, i);
        snprintf(r.libraryName, sizeof r.libraryName, "%s.so", baseName);
        snprintf(r.displayName, sizeof r.displayName, "Record %d", i);
        r.sortKey = i;
        r.hasDriverData = 1;
        // The record's index in its first driver-data byte, so each offered record can be told
        // apart.
        r.driverData[0] = static_cast<uint8_t>(i);
    }
    // The claim is added after filling: 1 filled with an extra of 2 answers 3, one more than were
    // written.
    return filled + RECORD_LIB_CLAIM_EXTRA;
}
#endif

GFXDLL_EXPORT int32_t GFXDLL_InitializeDriver(plat::Window* w, const void* d, int32_t x, int32_t y, int32_t* word,
                                              int32_t* flag)
{
    // Each export from here on only forwards its arguments and answer to the Record operation of
    // the same name.
    return RecordInitializeDriver(w, d, x, y, word, flag);
}
#ifndef RECORD_LIB_NO_PROCESS
// With RECORD_LIB_NO_PROCESS this name is not exported at all.
GFXDLL_EXPORT void GFXDLL_ProcessDisplayList(const uint32_t* list) { RecordProcessDisplayList(list); }
#endif
GFXDLL_EXPORT void GFXDLL_BeginScene(int32_t cinema) { RecordBeginScene(cinema); }
GFXDLL_EXPORT void GFXDLL_EndScene(void) { RecordEndScene(); }
GFXDLL_EXPORT int32_t GFXDLL_ToggleOption(int32_t o) { return RecordToggleOption(o); }
GFXDLL_EXPORT int32_t GFXDLL_GetOptionStatus(int32_t o) { return RecordGetOptionStatus(o); }
GFXDLL_EXPORT void GFXDLL_StartFrameTiming(void) { RecordStartFrameTiming(); }
GFXDLL_EXPORT uint32_t GFXDLL_WaitAndGetFrameMSTime(uint32_t ms) { return RecordWaitAndGetFrameMSTime(ms); }
#ifndef RECORD_LIB_NO_DUMP
GFXDLL_EXPORT void GFXDLL_DumpScreen(void) { RecordDumpScreen(); }
#endif
GFXDLL_EXPORT void GFXDLL_changeViewportSize(int32_t w, int32_t h) { RecordChangeViewportSize(w, h); }
GFXDLL_EXPORT void GFXDLL_ShutdownDriver(void) { RecordShutdownDriver(); }
GFXDLL_EXPORT void GFXDLL_ShowWindowsDisplay(int32_t show) { RecordShowWindowsDisplay(show); }
GFXDLL_EXPORT void GFXDLL_SetZPlanes(float n, float f) { RecordSetZPlanes(n, f); }
GFXDLL_EXPORT int32_t GFXDLL_StartTextureEnumeration(int32_t count, plat::Window* w, int64_t t)
{
    return RecordStartTextureEnumeration(count, w, t);
}
GFXDLL_EXPORT void GFXDLL_EnumerateTexture(const void* t, uint32_t size, plat::Window* w)
{
    RecordEnumerateTexture(t, size, w);
}
GFXDLL_EXPORT void GFXDLL_FinishTextureEnumeration(plat::Window* w) { RecordFinishTextureEnumeration(w); }
GFXDLL_EXPORT const uint8_t* GFXDLL_GetTextureSetPtr(int32_t n, int32_t* s, const void* r)
{
    return RecordGetTextureSetPtr(n, s, r);
}
GFXDLL_EXPORT void GFXDLL_CheckBloodColor(int32_t t, int32_t s) { RecordCheckBloodColor(t, s); }
GFXDLL_EXPORT int32_t GFXDLL_DoSettingsDialog(void* i, plat::Window* w, const void* d, int32_t f)
{
    return RecordDoSettingsDialog(i, w, d, f);
}
GFXDLL_EXPORT int32_t GFXDLL_SetCapsBits(plat::Window* w, const void* d, int32_t b) { return RecordSetCapsBits(w, d, b); }
GFXDLL_EXPORT void GFXDLL_FlushTextureCache(void) { RecordFlushTextureCache(); }
// Mode, number and the value pointer go to RecordSetDLLVariables unchanged.
GFXDLL_EXPORT void GFXDLL_SetDLLVariables(int32_t m, int32_t n, int32_t* v) { RecordSetDLLVariables(m, n, v); }
