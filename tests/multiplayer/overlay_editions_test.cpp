// overlay_editions_test.cpp -- where each edition places the network overlay's texts that move
// between editions: the version text on the open console and the rows of the four boards. The
// program links one edition's table; the four tables are compiled here side by side, each in a
// namespace of its own, and the English one drawn.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "text/text.h"

namespace edition_en {
#include "text/en/overlay.cpp"
}
namespace edition_it {
#include "text/it/overlay.cpp"
}
namespace edition_es {
#include "text/es/overlay.cpp"
}
namespace edition_fr {
#include "text/fr/overlay.cpp"
}

namespace {

TEST(OverlayEditions, EachEditionPlacesItsTextsAtItsOwnColumns)
{
    struct Case {
        const char* edition;
        const OverlayPositions& positions;
        OverlayPositions expected;
    };
    const Case cases[] = {
        {"English", edition_en::TextOverlayPositions(), {292, 65, 45, 50, 25}},
        {"Italian", edition_it::TextOverlayPositions(), {288, 55, 35, 30, 8}},
        {"Spanish", edition_es::TextOverlayPositions(), {288, 55, 20, 8, 15}},
        {"French", edition_fr::TextOverlayPositions(), {288, 55, 25, 10, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.positions.versionX, c.expected.versionX) << c.edition;
        EXPECT_EQ(c.positions.teamBoardX, c.expected.teamBoardX) << c.edition;
        EXPECT_EQ(c.positions.arenaBoardX, c.expected.arenaBoardX) << c.edition;
        EXPECT_EQ(c.positions.teamArenaBoardX, c.expected.teamArenaBoardX) << c.edition;
        EXPECT_EQ(c.positions.ctfBoardX, c.expected.ctfBoardX) << c.edition;
    }
    // The tests' program is the English edition: the overlay reads its table.
    EXPECT_EQ(TextOverlayPositions().versionX, 292);
}

// The open console shows the version text at the edition's x, line 120.
TEST(OverlayEditions, TheOpenConsoleShowsTheVersionAtTheEditionsColumn)
{
    const auto state = std::make_unique<NetSessionState>();
    NetPlayerPoolInit(&state->pool);
    NetSessionState* const program = g_Net;
    g_Net = state.get();
    MessageLogReset(112, 60.0f);
    ConsoleOpen();
    DrawMessageOverlay(10);
    std::vector<NetOverlayText> version;
    for (const NetOverlayText& t : NetOverlayDrawn()) {
        if (t.text == "v1.04") version.push_back(t);
    }
    ConsoleClose();
    DrawMessageOverlay(10);
    bool closedShowsIt = false;
    for (const NetOverlayText& t : NetOverlayDrawn()) closedShowsIt = closedShowsIt || t.text == "v1.04";
    g_Net = program;
    MessageLogReset(112, 60.0f);
    ASSERT_EQ(version.size(), 1u);
    EXPECT_FLOAT_EQ(version[0].x, 292.0f);
    EXPECT_FLOAT_EQ(version[0].y, 120.0f);
    EXPECT_FALSE(closedShowsIt);
}

} // namespace
