// rt_diag.h -- the engine's diagnostics: its settings section in the profile file, the log file
// behind the log sink, and the shared-memory mirror of the engine's state with its name table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include <string_view>

struct RtEngine;

inline constexpr char RT_PROFILE_SECTION[] = "RTLINK";
inline constexpr char RT_PROFILE_DEFAULT[] = "./ulmar2.ini";
inline constexpr char RT_MIRROR_DEFAULT[] = "rtlinkmap";
inline constexpr char RT_SHM_CONFIG_DEFAULT[] = "RT_ShmCnfg.txt";
inline constexpr int32_t RT_PATH_SETTING_SIZE = 50;
inline constexpr int32_t RT_LOG_NAME_SIZE = 20;
inline constexpr int32_t RT_PASS_PHRASE_SETTING_SIZE = 64;

// The mirror's layout (little-endian byte offsets).
inline constexpr int32_t RT_MIRROR_SIZE = 11852;
inline constexpr int32_t RT_MIRROR_INSTANCES = 0;
inline constexpr int32_t RT_MIRROR_STATE = 4;
inline constexpr int32_t RT_MIRROR_COUNTS = 12;      // in use, then owned/not owned per class
inline constexpr int32_t RT_MIRROR_LINKS = 52;       // peer text, then sends, bytes, receives, bytes
inline constexpr int32_t RT_MIRROR_PEER_SIZE = 20;
inline constexpr int32_t RT_MIRROR_LATENCY = 112;
inline constexpr int32_t RT_MIRROR_DRIFT = 116;
inline constexpr int32_t RT_MIRROR_NAMES = 120;
inline constexpr int32_t RT_MIRROR_NAME_ENTRIES = 45;
inline constexpr int32_t RT_MIRROR_NAME_SIZE = 72;
inline constexpr int32_t RT_MIRROR_NAME_ENTRY = 4 + RT_MIRROR_NAME_SIZE;
inline constexpr int32_t RT_MIRROR_OBJECTS = 3540;
inline constexpr int32_t RT_MIRROR_OBJECT_ENTRY = 6;   // int32 id, class, 1
inline constexpr int32_t RT_MIRROR_FOUND = 11540;
inline constexpr int32_t RT_MIRROR_REQUEST_ID = 11544;
inline constexpr int32_t RT_MIRROR_SELECTOR = 11548;
inline constexpr int32_t RT_MIRROR_RECORD = 11552;
inline constexpr int32_t RT_MIRROR_OBJECTS_MAX = (RT_MIRROR_FOUND - RT_MIRROR_OBJECTS) / RT_MIRROR_OBJECT_ENTRY;
inline constexpr uint32_t RT_MIRROR_PERIOD_MS = 1000;

struct RtSettings {
    int32_t enableLog = 0;
    char path[RT_PATH_SETTING_SIZE + 1] = ".\\";
    char logFile[RT_LOG_NAME_SIZE + 1] = "RT_Log.txt";
    bool debugNetwork = false;
    bool debugObject = false;
    bool debugFilter = false;
    bool debugChild = false;
    bool debugMaster = false;
};

struct RtNameEntry {
    int32_t number = 0;
    char name[RT_MIRROR_NAME_SIZE] = {};
};

struct RtMirrorBlock;   // the process's view of one named mirror

// Log lines of one kind (one format) beyond RT_LOG_REPEAT_MAX within RT_LOG_REPEAT_MS are not
// written; the next line of the kind after that time first says how many were left out.
inline constexpr int32_t RT_LOG_REPEAT_MAX = 20;
inline constexpr uint32_t RT_LOG_REPEAT_MS = 10000;

struct RtRepeatCount {
    const char* format = nullptr;
    uint32_t since = 0;          // millisecond clock: start of the current period
    int32_t count = 0;           // lines of the kind in the period
    int32_t left = 0;            // of them not written
};

struct RtDiagState {
    std::vector<RtRepeatCount> repeats;
    int32_t repeatMax = RT_LOG_REPEAT_MAX;
    std::string profilePath = RT_PROFILE_DEFAULT;
    std::string mirrorName = RT_MIRROR_DEFAULT;
    std::string shmConfigPath = RT_SHM_CONFIG_DEFAULT;
    RtSettings settings;
    std::mutex logLock;
    std::FILE* logFile = nullptr;
    RtMirrorBlock* mirror = nullptr;
    bool mirrorOwner = false;
};

// Reads the section into the instance's settings and the trace switches. The pass phrase (a key
// of the same section, never logged) goes to phrase.
void rt_ReadSettings(RtEngine* engine, char* phrase, int32_t phraseSize);

int32_t rt_OpenLog(RtEngine* engine, const char* path);
void rt_CloseLog(RtEngine* engine);
// Writes one formatted line to the open log file and flushes it.
void rt_WriteLogFile(RtEngine* engine, const char* text);

// Name table text: lines "%d\t%s"; lines starting with '#' or a line end are skipped. Fills at
// most RT_MIRROR_NAME_ENTRIES entries; *extra counts the further lines that would have been
// entries. Answers the entries filled.
int32_t rt_ParseNameTable(std::string_view text, RtNameEntry* out, int32_t* extra);

int32_t rt_MirrorAttach(RtEngine* engine);
void rt_MirrorDetach(RtEngine* engine);
void rt_MirrorUpdate(RtEngine* engine);
// The mirror's bytes (null without one).
uint8_t* rt_MirrorBytes(RtEngine* engine);
