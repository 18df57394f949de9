// messagelog_test.cpp -- the message ring: line speeds and life, dropping the oldest records when
// the ring is full, the console's history steps, long texts and the connection log's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gm_fixture.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"

namespace {

// Each test starts and ends with the console closed and the ring emptied. MessageLogReset takes
// 112 as the bottom of the overlay (see linesPerPage below) and 60 seconds as the display time.
class MessageLog : public GmFolder {
protected:
    void SetUp() override
    {
        GmFolder::SetUp();
        if (g_ConsoleIsOpen != 0) {
            ConsoleClose();
        }
        MessageLogReset(112, 60.0f);
        g_MessageRing.linesPerPage = 13;
    }
    void TearDown() override
    {
        if (g_ConsoleIsOpen != 0) {
            ConsoleClose();
        }
        MessageLogReset(112, 60.0f);
        GmFolder::TearDown();
    }
};

TEST_F(MessageLog, LinesScrollOutAtHalfTheirLengthOrEightPixels)
{
    struct Case {
        int32_t length;
        int32_t speed;
    };
    // The speed is half the length in integer division, but never less than 8. So 16 and 17 both
    // give 8, 40 gives 20, 41 gives 20, and 5 and 15 stay at the minimum of 8.
    for (const Case c : {Case{5, 8}, Case{15, 8}, Case{16, 8}, Case{17, 8}, Case{40, 20}, Case{41, 20}}) {
        // A display time of 2.0 keeps the line shown after 1.5 seconds of aging and starts it
        // scrolling once 3.0 seconds have passed.
        MessageLogReset(112, 2.0f);
        MessageLogPrint(std::string(static_cast<size_t>(c.length), 'a').c_str());
        const int32_t at = g_MessageRing.newest;
        EXPECT_EQ(MessageRecordAt(at).speed, c.speed) << c.length;
        // Shown for the display time, then moving left by the speed each frame until gone.
        MessageLineAge(at, 1.5f);
        EXPECT_EQ(MessageRecordAt(at).phase, 0);
        MessageLineAge(at, 1.5f);
        EXPECT_EQ(MessageRecordAt(at).phase, 1);
        MessageLineAge(at, 1.0f);
        // A line stands at x 10, and its first step in phase 1 moves it left by its speed. For a
        // length of 40 that gives 10 - 20 = -10.
        EXPECT_EQ(MessageRecordAt(at).x, 10 - c.speed) << c.length;
        int32_t frames = 0;
        // The cap of 1000 frames ends the loop even if a line never leaves phase 1.
        while (MessageRecordAt(at).phase == 1 && frames < 1000) {
            MessageLineAge(at, 1.0f);
            frames += 1;
        }
        EXPECT_EQ(MessageRecordAt(at).phase, 2);
        // A line is gone only once its x lies further left than 8 pixels per character of its
        // text.
        EXPECT_LT(8 * c.length, -MessageRecordAt(at).x);
        // A gone line moves the view past it.
        EXPECT_EQ(g_MessageRing.view, at);
        // One more step for a gone line moves the view to the write position, past the newest
        // line.
        MessageLineAge(at, 1.0f);
        EXPECT_EQ(g_MessageRing.view, g_MessageRing.write);
    }
}

TEST_F(MessageLog, AFullRingDropsTheOldestAndTheViewNeverRestsOnADroppedLine)
{
    ConsoleOpen();
    ConsoleHistoryOldest();
    int32_t printed = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        char text[80];
        // The text is "line NNNN " plus i % 50 dots, so its length runs from 10 to 59 characters.
        std::snprintf(text, sizeof text, "line %04d %.*s", i, i % 50, "..................................................");
        MessageLogPrint(text);
        printed += 1;
        ASSERT_TRUE(MessageRingValid()) << i;
        // Every 97 lines the view jumps back to the oldest record. Records then get dropped
        // underneath it, and the view has to move along with them.
        if (i % 97 == 0) {
            ConsoleHistoryOldest();
        }
        // The view is the first line shown, always one of the records kept.
        bool found = false;
        // Follows the next links from the oldest record, one step per kept record, checking
        // whether the view is one of them.
        for (int32_t k = 0, at = g_MessageRing.oldest; k < MessageLogCount(); ++k, at = MessageRecordAt(at).next) {
            found = found || at == g_MessageRing.view;
        }
        ASSERT_TRUE(found) << i;
    }
    // The newest lines are kept in order, the oldest gone.
    const int32_t count = MessageLogCount();
    EXPECT_LT(count, printed);
    // The bound 9980 / (21 + 60) = 123 is the count if every record took the 21-byte overhead plus
    // 60 bytes, the longest text (59) plus one.
    EXPECT_GT(count, 9980 / (21 + 60));
    EXPECT_EQ(std::string(MessageLogLine(count - 1)).substr(0, 9), "line 1999");
    EXPECT_EQ(std::string(MessageLogLine(0)).substr(0, 9), "line " + std::to_string(2000 - count));
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Each record costs 21 bytes plus its text, and the total has to fit in the ring.
        bytes += 21 + static_cast<int32_t>(std::strlen(MessageLogLine(i)));
    }
    EXPECT_LE(bytes, MESSAGE_RING_SIZE);
}

TEST_F(MessageLog, HistoryStepsStayInsideTheRing)
{
    for (int32_t i = 0; i < 30; ++i) {
        MessageLogPrint(("history " + std::to_string(i)).c_str());
    }
    ConsoleOpen();
    const auto viewText = [] { return std::string(MessageRecordText(g_MessageRing.view)); };
    EXPECT_EQ(viewText(), "history 17");   // the newest page: 13 lines
    ConsoleHistoryLineDown();
    EXPECT_EQ(viewText(), "history 17");   // nothing below the newest page
    ConsoleHistoryLineUp();
    EXPECT_EQ(viewText(), "history 16");
    ConsoleHistoryLineDown();
    EXPECT_EQ(viewText(), "history 17");
    // A page step moves the view by one less than a page, 12 lines, so 17 goes to 5. From 0, a
    // page down reaches 12, and the next page down is clamped at 17, the newest page.
    ConsoleHistoryPageUp();
    EXPECT_EQ(viewText(), "history 5");
    ConsoleHistoryPageUp();
    EXPECT_EQ(viewText(), "history 0");    // not past the oldest
    ConsoleHistoryLineUp();
    EXPECT_EQ(viewText(), "history 0");
    ConsoleHistoryPageDown();
    EXPECT_EQ(viewText(), "history 12");
    ConsoleHistoryPageDown();
    EXPECT_EQ(viewText(), "history 17");
    ConsoleHistoryOldest();
    EXPECT_EQ(viewText(), "history 0");
    ConsoleHistoryNewestPage();
    EXPECT_EQ(viewText(), "history 17");
    // A line printed while the console is open shows the newest page again.
    ConsoleHistoryOldest();
    MessageLogPrint("history 30");
    // After 31 lines the newest page starts at 31 - 13 = 18.
    EXPECT_EQ(viewText(), "history 18");
    // A page of one line steps nothing.
    g_MessageRing.linesPerPage = 1;
    // A page of one line steps by 1 - 1 = 0 lines.
    ConsoleHistoryPageUp();
    EXPECT_EQ(viewText(), "history 18");
}

TEST_F(MessageLog, ClosingTheConsoleHidesOldLinesAndAdvancesTheBackground)
{
    MessageLogPrint("old");
    std::strcpy(g_ConsoleLine, "typed");
    g_MessageRing.background = 62;
    ConsoleOpen();
    ConsoleClose();
    // Each close advances the background by one, and a close at 63 wraps it back to 0. Closing
    // also moves the view to the write position and clears the typed command line.
    EXPECT_EQ(g_MessageRing.background, 63);
    EXPECT_EQ(g_MessageRing.view, g_MessageRing.write);
    EXPECT_STREQ(g_ConsoleLine, "");
    ConsoleOpen();
    ConsoleClose();
    EXPECT_EQ(g_MessageRing.background, 0);
    EXPECT_EQ(g_ConsoleIsOpen, 0);
}

TEST_F(MessageLog, TextsAreCutAt255AndEmptyOnesIgnored)
{
    // Both empty and null text return 0 and store nothing.
    EXPECT_EQ(MessageLogPrint(""), 0);
    EXPECT_EQ(MessageLogPrint(nullptr), 0);
    EXPECT_EQ(MessageLogCount(), 0);
    const std::string longText(300, 'x');
    for (int32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(MessageLogPrint(longText.c_str()), 1);
        ASSERT_TRUE(MessageRingValid());
    }
    // A 300-character text is stored cut to 255 characters.
    EXPECT_EQ(std::strlen(MessageLogLine(0)), 255u);
    // At 255 + 21 = 276 bytes per record, the ring holds 9980 / 276 = 36 records, or at least 35.
    EXPECT_GE(MessageLogCount(), 9980 / (255 + 21) - 1);
    EXPECT_LE(MessageLogCount(), 9980 / (255 + 21));
    MessageLogPrintColored("To All: hi", 2);
    EXPECT_STREQ(LastColoredMessage(), "To All: hi");
    MessageLogPrintHidden("only in the history");
    // A hidden print goes into the history with `shown` set to 0.
    EXPECT_EQ(MessageRecordAt(g_MessageRing.newest).shown, 0);
}

TEST_F(MessageLog, LinesReachTheConnectionLogOnlyWhileItIsOpen)
{
    MessageLogPrint("before");
    ConnectLogOpen();
    MessageLogPrint("Opening net.");
    MessageLogPrint("Net is open.");
    ConnectLogClose();
    MessageLogPrint("after");
    const std::string log = Read("connect_log.txt");
    // The log starts with a 24-byte header, and after that only the lines printed while it was
    // open appear.
    EXPECT_EQ(log.substr(0, 24), "Ulmar 2 Connection Log\n\n");
    EXPECT_NE(log.find(": Opening net.\n"), std::string::npos);
    EXPECT_EQ(log.find("before"), std::string::npos);
    EXPECT_EQ(log.find("after"), std::string::npos);
    // Each line "%05d: %s".
    const size_t at = log.find("Opening net.");
    ASSERT_GE(at, 7u);
    // Each line is written as "%05d: %s", so the seven characters before the text are five digits
    // followed by ": ".
    const std::string stamp = log.substr(at - 7, 7);
    EXPECT_EQ(stamp.size(), 7u);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(stamp[static_cast<size_t>(i)] >= '0' && stamp[static_cast<size_t>(i)] <= '9') << stamp;
    }
    EXPECT_EQ(stamp.substr(5), ": ");
}

TEST_F(MessageLog, TheOverlayDrawsTheLinesDownToTheBottomAndScrollsTheFirstOut)
{
    for (int32_t i = 0; i < 3; ++i) {
        MessageLogPrint(("shown " + std::to_string(i)).c_str());
    }
    MessageLogPrintHidden("hidden");
    // Lines are drawn from y 10 at 8 pixels per line. The hidden line is never drawn, which leaves
    // three texts.
    DrawMessageOverlay(10);
    std::vector<NetOverlayText> lines;
    for (const NetOverlayText& t : NetOverlayDrawn()) {
        if (t.text.rfind("shown", 0) == 0 || t.text == "hidden") {
            lines.push_back(t);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, "shown " + std::to_string(i));
        EXPECT_FLOAT_EQ(lines[i].x, 10.0f);
        EXPECT_FLOAT_EQ(lines[i].y, 10.0f + 8.0f * static_cast<float>(i));
    }
    // (112 - 10) / 8 + 1 = 13 lines fit between y 10 and the bottom at 112.
    EXPECT_EQ(g_MessageRing.linesPerPage, (112 - 10) / 8 + 1);
    // More lines than reach the bottom: the first starts scrolling out at once.
    for (int32_t i = 3; i < 20; ++i) {
        MessageLogPrint(("shown " + std::to_string(i)).c_str());
    }
    // Twenty lines are more than the 13 that fit, so the first one enters phase 1 on the first
    // draw and is left of x 10 by the second.
    DrawMessageOverlay(10);
    EXPECT_EQ(MessageRecordAt(g_MessageRing.view).phase, 1);
    DrawMessageOverlay(10);
    EXPECT_LT(MessageRecordAt(g_MessageRing.view).x, 10);
    // With the console open every line of the page stands at x 10 and the command line follows.
    ConsoleOpen();
    std::strcpy(g_ConsoleLine, "ping server");
    DrawMessageOverlay(10);
    bool command = false;
    for (const NetOverlayText& t : NetOverlayDrawn()) {
        // The command line is drawn as "Command: " followed by the typed text and an underscore.
        command = command || t.text == "Command: ping server_";
        if (t.text.rfind("shown", 0) == 0) {
            EXPECT_FLOAT_EQ(t.x, 10.0f);
        }
    }
    EXPECT_TRUE(command);
}

} // namespace
