// rt_object.h -- network objects: the RtObject record, the object table with its client and
// server id ranges, creation, deletion and lookup, the per-class setters, iteration cursors,
// child and directed lists, the text string pool, the per-tick class lists and dead reckoning.
#pragma once

#include <cstdint>
#include <vector>

#include "net/rt_idfact.h"
#include "net/rt_message.h"

// The object module's own maxima (the engine asks for less).
inline constexpr int32_t RT_OBJ_MAX_CLIENT = 1000;
inline constexpr int32_t RT_OBJ_MAX_SERVER = 10000;
inline constexpr int32_t RT_OBJ_MAX_STRINGS = 500;

inline constexpr int32_t RT_TEXT_RING = 20;          // texts a TEXT object holds
inline constexpr uint32_t RT_EVENT_TIMEOUT_NEW = 60;  // an EVENT object's timeout when made

// Object flags.
inline constexpr uint16_t RT_OBJ_FLAG_IN_USE = 0x01;
inline constexpr uint16_t RT_OBJ_FLAG_RESTRICTED = 0x02;
inline constexpr uint16_t RT_OBJ_FLAG_SERVER = 0x08;      // set and cleared by the server only
inline constexpr uint16_t RT_OBJ_DR_POSITION = 0x10;
inline constexpr uint16_t RT_OBJ_DR_VELOCITY = 0x20;
inline constexpr uint16_t RT_OBJ_DR_GP = 0x40;
inline constexpr uint16_t RT_OBJ_DR_CUSTOM = 0x80;
inline constexpr uint16_t RT_OBJ_DR_BITS = 0xF0;

// Results of obj_CheckObject and of the id checks (engine error codes).
inline constexpr int32_t RT_ERR_PARAMETER = 5;
inline constexpr int32_t RT_ERR_DR_CONFLICT = 19;
inline constexpr int32_t RT_ERR_ID_INVALID = 33;
inline constexpr int32_t RT_ERR_CLASS_INVALID = 34;
inline constexpr int32_t RT_ERR_NOT_IN_USE = 37;
inline constexpr int32_t RT_ERR_NOT_ACTIVE = 38;
inline constexpr int32_t RT_ERR_ACTIVE = 39;
inline constexpr int32_t RT_ERR_TEXT_FULL = 41;
inline constexpr int32_t RT_ERR_LIST_FULL = 43;
inline constexpr int32_t RT_ERR_LIST_DUPLICATE = 44;
inline constexpr int32_t RT_ERR_LIST_NOT_FOUND = 45;
inline constexpr int32_t RT_ERR_ALREADY_DONE = 3;

// A buffer of the text string pool.
struct RtStringBuf {
    RtStringBuf* next = nullptr;
    RtStringBuf* prev = nullptr;
    int32_t useCount = 0;
    uint8_t attribute = 0;
    char text[RT_TEXT_SIZE + 1] = {};
};

struct RtTextPair {
    RtStringBuf* buffer = nullptr;
    const char* text = nullptr;
};

struct RtDataClassData {
    uint8_t size;
    uint8_t payload[RT_DATA_PAYLOAD_MAX];
    uint8_t directedCount;
    uint32_t directed[RT_OBJ_LIST_MAX];
};

struct RtRealClassData {
    uint32_t appearance;
    float location[3];
    float velocity[3];
    float acceleration[3];
    uint8_t gpCode;
    uint8_t gpData[RT_GP_DATA_MAX];
    uint8_t gpRates[RT_GP_DATA_MAX];
    uint8_t childCount;
    uint32_t children[RT_OBJ_LIST_MAX];
    uint8_t directedCount;
    uint32_t directed[RT_OBJ_LIST_MAX];
};

struct RtEventClassData {
    uint32_t timeout;
    uint32_t appearance;
    float location[3];
    float velocity[3];
    uint8_t gpCode;
    uint8_t gpData[RT_GP_DATA_MAX];
    uint32_t affectedCount;
    uint32_t directed[RT_OBJ_LIST_MAX];
};

struct RtTextClassData {
    uint8_t nonEmpty;
    uint32_t writeIndex;
    uint32_t readIndex;
    RtTextPair pairs[RT_TEXT_RING];
    uint8_t directedCount;
    uint32_t directed[RT_OBJ_LIST_MAX];
};

union RtClassData {
    RtDataClassData data;
    RtRealClassData real;
    RtEventClassData event;
    RtTextClassData text;
};

// One network object, in the order of its 300-byte image (RT_OBJ_* offsets).
struct RtObject {
    uint8_t objectClass = 0;
    uint8_t type = 0;
    uint32_t id = 0;
    uint32_t uniqueId = 0;
    uint32_t parentId = 0;
    uint8_t transport = 0;     // 0: not active
    uint16_t flags = 0;
    uint8_t owned = 0;         // 1: made by this client
    char name[RT_NAME_SIZE] = {};
    uint16_t lastUpdate = 0;   // net time of the last update
    uint16_t drTime = 0;       // net time that position and gp data refer to
    void* app = nullptr;       // the application's own record; the engine never reads it
    RtClassData cls{};

    // Engine bookkeeping, not part of the image.
    RtIdBuff* idBuff = nullptr;
    bool updateApplied = false;      // a received REAL UPDATE has been applied
    uint32_t updateAppliedAt = 0;    // its arrival, on the local clock
};

// An entry of the per-tick class lists.
struct RtClassEntry {
    uint32_t id;
    uint8_t objectClass;
    RtObject* object;
};

enum RtCursor { RT_CURSOR_DATA, RT_CURSOR_REAL, RT_CURSOR_EVENT, RT_CURSOR_TEXT, RT_CURSOR_INACTIVE, RT_CURSORS };

struct RtClassLists {
    std::vector<RtClassEntry> lists[RT_CURSORS];   // capacity made once, at module creation
    int32_t total = 0;
};

struct RtObjectModule {
    RtObject* records = nullptr;     // index = id; record 0 is the spare handed out for bad ids
    int32_t clientCount = 0;
    int32_t serverCount = 0;
    RtIdBuff freeIds{};              // client ids not in use, oldest freed last
    RtIdBuff inUse{};                // newest first
    RtIdBuff* cursors[RT_CURSORS] = {};
    RtStringBuf* strings = nullptr;
    int32_t stringCount = 0;
    RtStringBuf freeStrings{};
    RtClassLists classLists;
};

struct RtObjectCounts {
    int32_t total = 0;
    int32_t owned[5] = {};      // by class 1..4
    int32_t notOwned[5] = {};
};

// ---- Module ------------------------------------------------------------------------------------
int32_t obj_CreateObjects(RtEngine* engine, int32_t clientCount, int32_t serverCount, int32_t strings);
int32_t obj_DestroyObjects(RtEngine* engine);
int32_t obj_AbandonObjects(RtEngine* engine);
int32_t obj_AllocateStrings(RtEngine* engine, int32_t count);

// ---- Creation and lookup -----------------------------------------------------------------------
int32_t obj_NewObject(RtEngine* engine, int32_t* idOut, int32_t objectClass, int32_t type);
int32_t obj_NewObjectWithId(RtEngine* engine, int32_t id, int32_t objectClass, int32_t type);
int32_t obj_DeleteObject(RtEngine* engine, int32_t id);
int32_t obj_GetObject(RtEngine* engine, int32_t id, RtObject** out);
int32_t obj_CheckObject(RtEngine* engine, int32_t id);
bool obj_IsClientId(const RtEngine* engine, int64_t id);
bool obj_IsServerId(const RtEngine* engine, int64_t id);

// ---- Setters and getters -----------------------------------------------------------------------
int32_t obj_GetClass(RtEngine* engine, int32_t id, int32_t* out);
int32_t obj_SetUniqueId(RtEngine* engine, int32_t id, uint32_t unique);
int32_t obj_SetName(RtEngine* engine, int32_t id, const char* name);
int32_t obj_SetParent(RtEngine* engine, int32_t id, uint32_t parent);
int32_t obj_SetFlag08(RtEngine* engine, int32_t id, bool on);
int32_t obj_SetRestricted(RtEngine* engine, int32_t id, bool on);
int32_t obj_SetTransport(RtEngine* engine, int32_t id, int32_t transport);
int32_t obj_SetDRMethod(RtEngine* engine, int32_t id, int32_t method);
int32_t obj_SetTimes(RtEngine* engine, int32_t id, uint16_t time, bool both);
int32_t obj_GetUniqueId(RtEngine* engine, int32_t id, uint32_t* out);
bool obj_IsRestricted(RtEngine* engine, int32_t id);
bool obj_IsOwned(RtEngine* engine, int32_t id);
int32_t obj_GetDataPointers(RtEngine* engine, int32_t id, uint8_t** size, uint8_t** payload);
int32_t obj_DataUpdate(RtEngine* engine, int32_t id, int32_t size, const uint8_t* payload);
int32_t obj_SetRealVariables(RtEngine* engine, int32_t id, const float* location, const float* velocity,
                             const float* acceleration, int32_t gpCode, const uint8_t* gpData,
                             const uint8_t* gpRates, uint32_t appearance, uint32_t ivalSelect);
int32_t obj_TextWrite(RtEngine* engine, int32_t id, uint8_t attribute, const char* text);

// ---- Lists -------------------------------------------------------------------------------------
int32_t obj_ChildAdd(RtEngine* engine, int32_t parent, int32_t child);
int32_t obj_ChildRemove(RtEngine* engine, int32_t parent, int32_t child);
int32_t obj_SetDirectedList(RtEngine* engine, int32_t id, int32_t count, const uint32_t* ids);

// ---- Iteration: the next matching id and record, or 0 and null at the end --------------------
int32_t obj_FirstData(RtEngine* engine, RtObject** out);
int32_t obj_NextData(RtEngine* engine, RtObject** out);
int32_t obj_FirstReal(RtEngine* engine, RtObject** out);
int32_t obj_NextReal(RtEngine* engine, RtObject** out);
int32_t obj_FirstEvent(RtEngine* engine, RtObject** out);
int32_t obj_NextEvent(RtEngine* engine, RtObject** out);
int32_t obj_FirstText(RtEngine* engine, RtObject** out);
int32_t obj_NextText(RtEngine* engine, RtObject** out);
int32_t obj_FirstInactive(RtEngine* engine, RtObject** out);
int32_t obj_NextInactive(RtEngine* engine, RtObject** out);

// ---- String pool and others --------------------------------------------------------------------
RtStringBuf* obj_GetString(RtEngine* engine);   // null when none is free
int32_t obj_ReleaseString(RtEngine* engine, RtStringBuf* buffer);
int32_t obj_CopyGpData(int32_t gpCode, uint8_t* destination, const uint8_t* source);
void obj_CountObjects(RtEngine* engine, RtObjectCounts* out);
void obj_RebuildClassLists(RtEngine* engine);

// ---- Image ---------------------------------------------------------------------------------------
// The record read from and written to its 300-byte image. The image's application word is always
// 0, and the TEXT pairs travel as zeros.
void obj_FromImage(const RtObjectImage& image, RtObject* out);
void obj_ToImage(const RtObject& object, RtObjectImage* out);

// ---- Dead reckoning (at net time t) --------------------------------------------------------------
void obj_DeadReckonAll(RtEngine* engine, uint16_t t);
int32_t obj_DeadReckonReal(RtObject* object, uint16_t t);
int32_t obj_DeadReckonEvent(RtObject* object, uint16_t t);
int32_t obj_DeadReckonGpData(int32_t gpCode, uint8_t* data, const uint8_t* rates, float dt);
