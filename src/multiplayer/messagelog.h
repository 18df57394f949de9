// messagelog.h -- the message log, the console and the chat: the printing of lines into the
// message ring behind the on-screen text lines and the console's history (one 9,980-byte buffer
// of variable-size records, each a 20-byte header and its text), the console panel with its
// command history and multiplayer queries, and the chat's recipients and outgoing message.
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

// ---- Message log --------------------------------------------------------------------------
// Prints a line (cut at 255 characters) into the message ring and, while it is open, into
// connect_log.txt: 0 for an empty text.
int32_t MessageLogPrint(const char* text);
// MessageLogPrint of a formatted line (at most 299 characters before the cut).
int32_t MessageLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a line that only enters the console's history.
void MessageLogPrintHidden(const char* text);
// Empties the ring and sets the bottom line and the display time (ticks a line stays).
void MessageLogReset(int32_t bottomLine, float displayTime);
int32_t MessageLogCount();
// Line i of the ring, oldest first; "" when out of range.
const char* MessageLogLine(int32_t i);
// Opens connect_log.txt (replacing it) when it is not open; whether it is open.
void ConnectLogOpen();
bool ConnectLogIsOpen();

// ---- Console and chat ------------------------------------------------------------------------
// What the keyboard's text entry uses of the console panel and the chat. The console's history is
// the message ring.

// Non-zero while the console is open.
extern int32_t g_ConsoleIsOpen;
void ConsoleOpen();
void ConsoleClose();
// The line typed into the console or the chat (at most 99 characters and the terminator).
inline constexpr int32_t CONSOLE_LINE_SIZE = 100;
extern char g_ConsoleLine[CONSOLE_LINE_SIZE];
// The command history: F3 copies the previous command line into line; the steps move the shown
// history by lines or pages, to its oldest line or its newest page.
void ConsoleCopyPreviousLine(char* line, int32_t size);
void ConsoleHistoryLineUp();
void ConsoleHistoryLineDown();
void ConsoleHistoryPageUp();
void ConsoleHistoryPageDown();
void ConsoleHistoryOldest();
void ConsoleHistoryNewestPage();
// A line in the message log in a colour mode (1 console, 2 chat).
void MessageLogPrintColored(const char* text, int32_t mode);
const char* LastColoredMessage();
// The chat recipients: rebuilt when chat entry starts, stepped by Up and Down.
void ChatRecipientsRebuild();
void ChatRecipientPrevious();
void ChatRecipientNext();
const char* ChatRecipientLabel();
// The selected recipient's target: -2 the team, -1 everybody, else a player id.
int32_t ChatRecipientTarget();
// The outgoing chat message: Return copies the text and restarts its sending; closing the
// console resets the sending state.
void ChatSendText(const char* text);
const char* ChatOutgoingText();
void ChatSendReset();
// The console's multiplayer queries: RULES (the server settings), MODS (the handicaps), LEVELS
// (the level list) and SUICIDE.
void PrintServerSettings();
// The milliseconds left of a timed game (RULES prints them as minutes).
extern int32_t g_NetTimeLeftMs;
void PrintHandicaps();
void PrintLevelList();
void ConsoleSuicide();
// The console's PING: raises the ping request with its target (at most 150 characters kept).
inline constexpr int32_t CONSOLE_PING_TARGET_MAX = 150;
void RequestConsolePing(const char* target);
const char* ConsolePingTarget();
