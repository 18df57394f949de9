// messagelog.cpp -- the message ring: every line the session, the console and the game rules
// print, shown at the top of the screen until it scrolls out and kept as the console's history.
#include "multiplayer/messagelog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session_internal.h"

MessageRing g_MessageRing = {};
int32_t g_ConsoleIsOpen = 0;
char g_ConsoleLine[CONSOLE_LINE_SIZE] = {};

namespace {

MessageRing& R = g_MessageRing;

void SetNext(int32_t offset, int32_t next)
{
    MessageRecord record = MessageRecordAt(offset);
    record.next = next;
    MessageRecordPut(offset, record);
}

bool InRing(int32_t offset)
{
    // A record can start only where its header and at least its terminator fit, so from 0 to 9959.
    return offset >= 0 && offset <= MESSAGE_RING_SIZE - MESSAGE_RECORD_HEADER - 1;
}

// Drops the oldest record; the view moves along when it pointed at it.
void DropOldest()
{
    const int32_t dropped = R.oldest;
    // The link is read before the record is given up, since the next record becomes the oldest.
    const int32_t next = MessageRecordAt(dropped).next;
    R.count -= 1;
    if (R.count == 0) {
        // With the last record gone, every position collapses onto write, which is the empty state
        // MessageRingValid accepts.
        R.oldest = R.newest = R.write;
        R.view = R.write;
        return;
    }
    R.oldest = next;
    MessageRecord head = MessageRecordAt(next);
    // The new oldest gets prev -1, so backward walks stop at it.
    head.prev = -1;
    MessageRecordPut(next, head);
    if (R.view == dropped) {
        R.view = next;
    }
}

// Drops oldest records while a record of need bytes at the write position would reach them.
void MakeRoom(int32_t need)
{
    // Only records starting inside the span about to be written are dropped. For example, with
    // write at 9000 and need 60, an oldest record starting at 9000 to 9059 goes.
    while (R.count > 0 && R.oldest >= R.write && R.oldest < R.write + need) {
        DropOldest();
    }
}

void ResetRing(int32_t bottomLine, float displayTime)
{
    R.oldest = R.write = R.newest = R.view = 0;
    R.count = 0;
    R.displayTime = displayTime;
    R.bottomLine = bottomLine;
    R.nextShown = 1;
    R.nextColour = 0;
}

int32_t Print(const char* text, uint8_t shown, uint8_t colour)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    if (ConnectLogIsOpen()) {
        ConnectLogWrite("%s\n", text);
    }
    NetTraceLogLine(text);
    if (R.linesPerPage == 0) {
        // A zeroed ring has 0 here, and a page then defaults to 13 lines.
        R.linesPerPage = 13;
    }
    if (!MessageRingValid()) {
        ResetRing(112, 60.0f);
    }
    const int32_t length = static_cast<int32_t>(strnlen(text, MESSAGE_TEXT_MAX));
    // Header, text and terminator: a 20-character text needs 41 bytes.
    const int32_t need = MESSAGE_RECORD_HEADER + length + 1;
    MakeRoom(need);
    // A record that would pass the buffer's end starts at 0 instead. The newest is linked there,
    // and the records at the start are freed.
    if (R.write + need > MESSAGE_RING_SIZE) {
        // A view at write means no line is shown, so it has to follow write to 0.
        const bool viewAtEnd = R.view == R.write;
        if (R.count > 0) {
            SetNext(R.newest, 0);
        }
        R.write = 0;
        if (viewAtEnd) {
            R.view = 0;
        }
        if (R.count == 0) {
            R.oldest = R.newest = R.view = 0;
        }
        MakeRoom(need);
    }
    MessageRecord record = {};
    record.phase = 0;
    record.x = 10;
    // Texts over 15 characters scroll out at length / 2 pixels per frame, shorter ones at 8. A
    // 40-character text moves 20.
    record.speed = static_cast<uint16_t>(length > 15 ? length / 2 : 8);
    record.shown = shown;
    record.colour = colour;
    record.age = 0.0f;
    record.prev = R.count > 0 ? R.newest : -1;
    // next is where the following record will start, which becomes the new write. MessageRingValid
    // requires the newest's next to equal write.
    record.next = R.write + need;
    MessageRecordPut(R.write, record);
    uint8_t* out = R.bytes + R.write + MESSAGE_RECORD_HEADER;
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
    if (R.count == 0) {
        R.oldest = R.write;
        R.view = R.write;
    } else {
        SetNext(R.newest, R.write);
    }
    R.newest = R.write;
    R.write += need;
    R.count += 1;
    if (g_ConsoleIsOpen != 0) {
        ConsoleHistoryNewestPage();
    }
    // After a failed check the ring is emptied and a notice is printed, which goes through Print
    // once more.
    if (!MessageRingValid()) {
        ResetRing(112, 60.0f);
        Print("Text history buffer reset", 1, 0);
    }
    return 1;
}

// Records from the view to the newest, the view included.
int32_t RecordsFromView()
{
    int32_t n = 0;
    // The n <= count bound stops the walk if the links ever loop.
    for (int32_t at = R.view; at != R.write && n <= R.count; at = MessageRecordAt(at).next) {
        n += 1;
    }
    return n;
}

} // namespace

MessageRecord MessageRecordAt(int32_t offset)
{
    MessageRecord record;
    std::memcpy(&record, R.bytes + offset, sizeof record);
    return record;
}

void MessageRecordPut(int32_t offset, const MessageRecord& record)
{
    std::memcpy(R.bytes + offset, &record, sizeof record);
}

const char* MessageRecordText(int32_t offset)
{
    return reinterpret_cast<const char*>(R.bytes + offset + MESSAGE_RECORD_HEADER);
}

bool MessageRingValid()
{
    if (R.count == 0) {
        // An empty ring is valid only while the view sits at write.
        return R.write >= 0 && R.write < MESSAGE_RING_SIZE && R.view == R.write;
    }
    if (!InRing(R.oldest) || !InRing(R.newest) || R.write < 0 || R.write > MESSAGE_RING_SIZE) {
        return false;
    }
    bool viewSeen = R.view == R.write;
    int32_t at = R.oldest;
    for (int32_t i = 0; i < R.count; ++i) {
        if (!InRing(at)) {
            return false;
        }
        const MessageRecord record = MessageRecordAt(at);
        const char* text = MessageRecordText(at);
        const int32_t room = MESSAGE_RING_SIZE - at - MESSAGE_RECORD_HEADER;
        // room is the space from the text's start to the buffer's end. A text with no terminator
        // inside it fails the check.
        if (strnlen(text, static_cast<size_t>(room)) >= static_cast<size_t>(room)) {
            return false;
        }
        viewSeen = viewSeen || at == R.view;
        if (i == R.count - 1) {
            // The count-th record reached must be the newest and link to write, and the view must
            // have been met on the way.
            return at == R.newest && record.next == R.write && viewSeen;
        }
        at = record.next;
    }
    return false;
}

int32_t MessageLineAge(int32_t offset, float ticks)
{
    MessageRecord record = MessageRecordAt(offset);
    const int32_t next = record.next;
    // A line ages until age exceeds displayTime, then slides left by speed per call. With speed 8,
    // a 10-character text starting at x = 10 is gone once x drops below -80.
    if (record.phase == 0) {
        record.age += ticks;
        if (record.age > R.displayTime) {
            record.phase = 1;
        }
    } else if (record.phase == 1) {
        record.x = static_cast<int16_t>(record.x - record.speed);
        const int32_t length = static_cast<int32_t>(std::strlen(MessageRecordText(offset)));
        if (8 * length < -record.x) {
            record.phase = 2;
        }
    } else if (offset == R.view) {
        R.view = next;
    }
    MessageRecordPut(offset, record);
    return next;
}

// Uses the defaults ResetRing sets: shown 1, colour 0.
int32_t MessageLogPrint(const char* text) { return Print(text, R.nextShown, R.nextColour); }

int32_t MessageLogPrintf(const char* format, ...)
{
    char text[300];
    va_list args;
    va_start(args, format);
    // Text is cut at 299 characters here, and Print then cuts it again at 255.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return MessageLogPrint(text);
}

void MessageLogPrintHidden(const char* text) { Print(text, 0, R.nextColour); }

void MessageLogPrintColored(const char* text, int32_t mode) { Print(text, R.nextShown, static_cast<uint8_t>(mode)); }

void MessageLogReset(int32_t bottomLine, float displayTime) { ResetRing(bottomLine, displayTime); }

int32_t MessageLogCount() { return R.count; }

const char* MessageLogLine(int32_t i)
{
    if (i < 0 || i >= R.count) {
        return "";
    }
    // Each call walks from the oldest record, so the cost grows with i.
    int32_t at = R.oldest;
    for (int32_t k = 0; k < i; ++k) {
        at = MessageRecordAt(at).next;
    }
    return MessageRecordText(at);
}


const char* LastColoredMessage()
{
    if (R.count == 0) {
        return "";
    }
    // Walks prev links back from the newest record, ending at the oldest or at a -1 link.
    for (int32_t at = R.newest; at >= 0; at = MessageRecordAt(at).prev) {
        if (MessageRecordAt(at).colour != 0) {
            return MessageRecordText(at);
        }
        if (at == R.oldest) {
            break;
        }
    }
    return "";
}

void ConsoleOpen()
{
    g_ConsoleIsOpen = 1;
    R.consoleTimer = 0.0f;
    ConsoleHistoryNewestPage();
}

void ConsoleClose()
{
    // A view at write hides every line. The background frame then steps on, wrapping from 63 to 0.
    R.view = R.write;
    g_ConsoleIsOpen = 0;
    g_ConsoleLine[0] = '\0';
    R.background = (R.background + 1) & 63;
}

void ConsoleCopyPreviousLine(char* line, int32_t size)
{
    if (line != nullptr && size > 0) {
        std::snprintf(line, static_cast<size_t>(size), "%s", R.recall);
    }
}

void ConsoleHistoryOldest()
{
    if (R.count > 0) {
        R.view = R.oldest;
    }
}

void ConsoleHistoryNewestPage()
{
    if (R.count == 0) {
        R.view = R.write;
        return;
    }
    int32_t at = R.newest;
    // Steps back at most linesPerPage - 1 records so the page ends at the newest. With 13 lines
    // and 5 records, the view lands on the oldest.
    for (int32_t i = 1; i < R.linesPerPage && at != R.oldest; ++i) {
        at = MessageRecordAt(at).prev;
    }
    R.view = at;
}

void ConsoleHistoryLineUp()
{
    if (R.count == 0) {
        return;
    }
    // From the hidden state, one step up shows the newest line.
    if (R.view == R.write) {
        R.view = R.newest;
    } else if (R.view != R.oldest) {
        R.view = MessageRecordAt(R.view).prev;
    }
}

void ConsoleHistoryLineDown()
{
    // Scrolling stops once the records from the view fit on one page, so a full page stays shown.
    if (R.count > 0 && R.view != R.write && RecordsFromView() > R.linesPerPage) {
        R.view = MessageRecordAt(R.view).next;
    }
}

void ConsoleHistoryPageUp()
{
    // A page is linesPerPage - 1 steps, so consecutive pages share one line.
    for (int32_t i = 0; i < R.linesPerPage - 1; ++i) {
        ConsoleHistoryLineUp();
    }
}

void ConsoleHistoryPageDown()
{
    for (int32_t i = 0; i < R.linesPerPage - 1; ++i) {
        ConsoleHistoryLineDown();
    }
}
