// messagelog.h -- the message ring behind the on-screen text lines and the console's history:
// one 9,980-byte buffer of variable-size records, each a 20-byte header and its text.
#pragma once

#include <cstdint>

inline constexpr int32_t MESSAGE_RING_SIZE = 9980;
inline constexpr int32_t MESSAGE_RECORD_HEADER = 20;
inline constexpr int32_t MESSAGE_TEXT_MAX = 255;   // longer texts are cut

// A record's header as it lies in the ring (20 bytes, no padding).
struct MessageRecord {
    uint16_t phase;       // 0 shown, 1 scrolling out, 2 gone
    int16_t x;            // pixels; starts at 10
    uint16_t speed;       // pixels per frame while scrolling out
    uint8_t shown;        // 0: kept for the console history only
    uint8_t colour;       // 0 normal, 1 command echo, 2 chat
    float age;            // ticks
    int32_t prev;         // offsets in the ring; -1 none
    int32_t next;
};
static_assert(sizeof(MessageRecord) == MESSAGE_RECORD_HEADER, "a record header takes 20 bytes");

struct MessageRing {
    uint8_t bytes[MESSAGE_RING_SIZE];
    int32_t oldest;
    int32_t write;
    int32_t newest;
    int32_t view;         // equal to write when no line is shown
    int32_t count;
    float displayTime;
    int32_t bottomLine;
    uint8_t nextShown;
    uint8_t nextColour;
    float consoleTimer;   // ticks since the console opened
    char recall[128];     // the last command echo on the console's page
    int32_t linesPerPage;
    int32_t background;   // console background frame 0..63
};

extern MessageRing g_MessageRing;

// The header (a copy; records lie at any byte offset) and the text of the record at an offset
// (no checks); MessageRecordPut stores a header back.
MessageRecord MessageRecordAt(int32_t offset);
void MessageRecordPut(int32_t offset, const MessageRecord& record);
const char* MessageRecordText(int32_t offset);
// Walks the links from the oldest record: true when they reach the newest with count records,
// the newest links to the write position, the view is a record or the write position, and every
// record lies inside the buffer.
bool MessageRingValid();
// Advances the line life of the record at the view by the frame ticks (the overlay calls it for
// each line it draws while the console is closed); answers the record's next offset.
int32_t MessageLineAge(int32_t offset, float ticks);
