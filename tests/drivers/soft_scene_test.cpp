// soft_scene_test.cpp -- the software driver's drawing, tiny scenes checked pixel by pixel:
// fills under the scissor, flat and Gouraud triangles, textures wrapped and clamped and sampled on
// their edges, texture rectangles at two scales, depth, culling, near-plane clipping and blending.
#include <cstdlib>
#include <limits>

#include "base/math.h"
#include "datagen/textures.h"
#include "soft_fixtures.h"

namespace {

using datagen::DlVertex;

constexpr uint32_t RED = Rgba(255, 0, 0);
constexpr uint32_t GREEN = Rgba(0, 255, 0);
constexpr uint32_t BLUE = Rgba(0, 0, 255);
constexpr uint32_t WHITE = Rgba(255, 255, 255);

// ---- Fill rectangles ------------------------------------------------------------------------

TEST_F(SoftScene, FillRectanglePaintsOnlyInsideTheScissorAndStopsBeforeItsLowerRight)
{
    Background(BLUE);
    // The scissor is given in quarter pixels and its lower-right edge is inclusive: 40 to 76
    // covers pixels 10 to 19, that is 10 pixels.
    Scissor(10 * 4, 12 * 4, 19 * 4, 21 * 4);   // pixels 10..19 x 12..21
    Prim(GREEN);
    Fill(0, 0, 100, 100);
    // A scissor ending at 319 and 239 still reaches the last column and row. The fill's own lower
    // right at 320 and 240 is exclusive, which gives 20 x 10 = 200 red pixels.
    Scissor(0, 0, 319 * 4, 239 * 4);           // the program's full-screen scissor
    Prim(RED);
    Fill(300, 230, 320, 240);                  // reaches the last column and row
    Draw();

    EXPECT_EQ(Count(GREEN), 10 * 10);
    EXPECT_EQ(Count(GREEN, 10, 12, 20, 22), 10 * 10);
    // The pixels just left and right of the scissored area stay blue.
    EXPECT_EQ(Pixel(9, 15), BLUE);
    EXPECT_EQ(Pixel(20, 15), BLUE);
    EXPECT_EQ(Count(RED), 20 * 10);
    EXPECT_EQ(Pixel(319, 239), RED);
    EXPECT_EQ(Pixel(299, 239), BLUE);
}

TEST_F(SoftScene, FillCyclePaintsTheFillColourUnblended)
{
    Background(BLUE);
    RenderMode(RM_PRESET_21);
    // With alpha 0 under the blending preset, this colour would leave the blue showing. So 16
    // green pixels show that the fill cycle ignores both the colour and the blending.
    Prim(Rgba(255, 0, 0, 0));                  // would leave the blue were it used
    // Cycle field 3 in the other-mode word selects the fill cycle, which paints the colour set by
    // the next command.
    Put(DL_W0_FILL_OTHER_MODE, 3u << DL_OM_CYCLE);
    Put(DL_OP_FILL_COLOUR, GREEN);
    Fill(0, 0, 4, 4);
    Draw();
    EXPECT_EQ(Count(GREEN), 16);
}

// ---- Lines ----------------------------------------------------------------------------------

TEST_F(SoftScene, LinesJoinTheirSlotsOverWhatIsThereAndStopAtTheScissor)
{
    Model(PixelMatrix());
    SetGeometry(DL_GEOM_SHADE);
    RenderMode(RM_NONE);
    ModeWord(19);
    Prim(WHITE);
    // This scissor stops the steep green line at row 59.
    Scissor(0, 0, 319 * 4, 59 * 4);   // rows 0-59
    Vertices(0, {DlVertex{.x = 10, .y = 20, .r = 255, .g = 0, .b = 0}, DlVertex{.x = 40, .y = 20, .r = 255, .g = 0, .b = 0},
                 DlVertex{.x = 20, .y = 5, .r = 0, .g = 255, .b = 0}, DlVertex{.x = 20, .y = 100, .r = 0, .g = 255, .b = 0},
                 DlVertex{.x = -5000, .y = 30, .r = 0, .g = 0, .b = 255}, DlVertex{.x = 9000, .y = 30, .r = 0, .g = 0, .b = 255}});
    // Slots are named twice their number.
    Put(DL_OP_LINE, 0u << 16 | 2u << 8);
    // These slot pairs are 2 and 3, then 4 and 5, named as twice their numbers.
    Put(DL_OP_LINE, 4u << 16 | 6u << 8);
    // The blue line's ends lie thousands of pixels off both sides, yet it must cover every column
    // of row 30 and nothing else.
    Put(DL_OP_LINE, 8u << 16 | 10u << 8);   // far past both sides: only its part on the screen
    Draw();

    // One pixel per column of a flat line, per row of a steep one; a later line draws over.
    EXPECT_EQ(Count(RED), 30) << "x 10..40 on row 20 but where the green line crosses";
    // Lines are drawn in list order, so the green line, drawn second, wins where it crosses the
    // red one.
    EXPECT_EQ(Pixel(20, 20), GREEN);
    // Rows 5 to 59 are 55 pixels, and one of them is taken by the blue line on row 30, leaving 54.
    EXPECT_EQ(Count(GREEN), 54) << "rows 5..59 (the scissor stops it) but where the blue line crosses";
    EXPECT_EQ(Pixel(20, 60), OPAQUE_BLACK);
    EXPECT_EQ(Count(BLUE), SOFT_WIDTH) << "row 30 whole";
    // No blue pixel may appear from row 31 down.
    EXPECT_EQ(Count(BLUE, 0, 31), 0);
}

// ---- Triangles ------------------------------------------------------------------------------

TEST_F(SoftScene, FlatTriangleTakesItsFirstVertexColourAndOwnsNoPixelOfItsLowerRightEdge)
{
    Model(PixelMatrix());
    // Without smooth shading, the whole triangle takes the first vertex's red.
    SetGeometry(DL_GEOM_SHADE);                // no smooth shading
    RenderMode(RM_NONE);
    ModeWord(19);
    Prim(WHITE);
    Vertices(0, {DlVertex{.x = 10, .y = 10, .r = 255, .g = 0, .b = 0},
                 DlVertex{.x = 10, .y = 18, .r = 0, .g = 255, .b = 0},
                 DlVertex{.x = 18, .y = 10, .r = 0, .g = 0, .b = 255}});
    Triangle(0, 1, 2);
    Draw();

    // Pixel centres with x + y below 8 inside; those on the diagonal belong to the neighbour.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // Pixel (x, y) has its centre at (x + 0.5, y + 0.5). It is inside when x + y + 1 < 8,
            // so x + y <= 6. Centres with x + y = 7 lie exactly on the hypotenuse and are left to
            // the neighbour.
            EXPECT_EQ(Pixel(10 + x, 10 + y), x + y <= 6 ? RED : OPAQUE_BLACK) << x << ", " << y;
        }
    }
    // The rows inside hold 7, 6 and so on down to 1 pixel, which sums to 28.
    EXPECT_EQ(Count(RED), 28);
}

TEST_F(SoftScene, GouraudTriangleBlendsItsCornerColours)
{
    Model(PixelMatrix());
    SetGeometry(DL_GEOM_SHADE | DL_GEOM_SMOOTH);
    RenderMode(RM_NONE);
    ModeWord(19);
    Prim(WHITE);
    Vertices(0, {DlVertex{.x = 0, .y = 0, .r = 255, .g = 0, .b = 0},
                 DlVertex{.x = 0, .y = 90, .r = 0, .g = 255, .b = 0},
                 DlVertex{.x = 90, .y = 0, .r = 0, .g = 0, .b = 255}});
    Triangle(0, 1, 2);
    Draw();

    struct Case {
        int32_t x, y;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 88}, Case{88, 0}, Case{29, 29}, Case{10, 60}, Case{44, 20}}) {
        const float px = static_cast<float>(c.x) + 0.5f, py = static_cast<float>(c.y) + 0.5f;
        // The corners lie at 90 pixels, so at a pixel centre the green weight is py / 90 and the
        // blue weight is px / 90. At (29, 29) both are 29.5 / 90 = 0.328, so red is 0.344: about
        // 88, 84 and 84 out of 255.
        const float green = py / 90.0f, blue = px / 90.0f, red = 1.0f - green - blue;
        const uint32_t p = Pixel(c.x, c.y);
        EXPECT_NEAR(Channel(p, 0), red * 255.0f, 1.5f) << c.x << ", " << c.y;
        EXPECT_NEAR(Channel(p, 1), green * 255.0f, 1.5f) << c.x << ", " << c.y;
        EXPECT_NEAR(Channel(p, 2), blue * 255.0f, 1.5f) << c.x << ", " << c.y;
    }
}

TEST_F(SoftScene, NearerTriangleHidesFartherOneWhicheverComesFirst)
{
    struct Case {
        const char* order;
        int16_t firstZ, secondZ;
        uint32_t firstColour, secondColour;
    };
    // The triangle at z -100 is red in both cases and lies nearer. Swapping the order shows depth,
    // not draw order, decides the overlap.
    const Case cases[] = {
        {"near first", -100, 100, RED, GREEN},
        {"far first", 100, -100, GREEN, RED},
    };
    for (const Case& c : cases) {
        SetUp();
        Model(PixelMatrix());
        SetGeometry(DL_GEOM_SHADE);
        RenderMode(RM_DEPTH);
        ModeWord(19);
        Prim(WHITE);
        const auto colour = [](uint32_t w) {
            return DlVertex{.r = static_cast<uint8_t>(w), .g = static_cast<uint8_t>(w >> 8),
                            .b = static_cast<uint8_t>(w >> 16)};
        };
        DlVertex a = colour(c.firstColour), b = a, d = a;
        a.x = 0, a.y = 0, b.x = 0, b.y = 40, d.x = 40, d.y = 0;
        a.z = b.z = d.z = c.firstZ;
        DlVertex e = colour(c.secondColour), f = e, g = e;
        e.x = 10, e.y = 10, f.x = 10, f.y = 50, g.x = 50, g.y = 10;
        e.z = f.z = g.z = c.secondZ;
        Vertices(0, {a, b, d, e, f, g});
        Triangle(0, 1, 2);
        Triangle(3, 4, 5);
        Draw();
        EXPECT_EQ(Pixel(15, 15), RED) << c.order << ": the overlap";
        // Pixel (5, 5) lies only in the first triangle and (15, 40) only in the second, so each
        // must show its own colour whichever is nearer.
        EXPECT_EQ(Pixel(5, 5), c.firstColour) << c.order;
        EXPECT_EQ(Pixel(15, 40), c.secondColour) << c.order;
    }
}

TEST_F(SoftScene, EqualDepthDrawsOverAndDecalsPassOnlyWithinTheirSlope)
{
    // z / 1,000,000 to depth: 100 units lie well inside the decal slope (1/4096), 1,000 outside.
    struct Case {
        const char* what;
        uint32_t renderMode;
        int16_t secondZ;        // the first triangle lies at z 0
        uint32_t overlap;
    };
    const Case cases[] = {
        {"equal depth draws over", RM_DEPTH, 0, GREEN},
        {"farther hides, opaque", RM_DEPTH, 100, RED},
        {"equal depth, decal", RM_DEPTH | DL_RM_DEPTH_DECAL, 0, GREEN},
        {"within the slope, decal", RM_DEPTH | DL_RM_DEPTH_DECAL, 100, GREEN},
        {"beyond the slope, decal", RM_DEPTH | DL_RM_DEPTH_DECAL, 1000, RED},
    };
    for (const Case& c : cases) {
        SetUp();
        float m[16] = {};
        m[0] = 1.0f / 160.0f;
        m[5] = -1.0f / 120.0f;
        m[10] = 1.0f / 1000000.0f;
        // Pixels map to clip space for a 320 x 240 screen: x 0 goes to -1, x 160 to 0, y 0 to +1,
        // and y grows downward.
        m[12] = -1.0f;
        m[13] = 1.0f;
        m[15] = 1.0f;
        Model(Place(m, sizeof m));
        SetGeometry(DL_GEOM_SHADE);
        // The first triangle is always drawn with plain depth, at z 0. Only the second takes the
        // case's render mode.
        RenderMode(RM_DEPTH);
        ModeWord(19);
        Prim(WHITE);
        DlVertex a{.r = 255, .g = 0, .b = 0}, b = a, d = a;
        a.x = 0, a.y = 0, b.x = 0, b.y = 40, d.x = 40, d.y = 0;
        DlVertex e{.r = 0, .g = 255, .b = 0}, f = e, g = e;
        e.x = 10, e.y = 10, f.x = 10, f.y = 50, g.x = 50, g.y = 10;
        e.z = f.z = g.z = c.secondZ;
        Vertices(0, {a, b, d, e, f, g});
        Triangle(0, 1, 2);
        RenderMode(c.renderMode);
        Triangle(3, 4, 5);
        Draw();
        EXPECT_EQ(Pixel(15, 15), c.overlap) << c.what;
        // Pixel (15, 40) lies only under the second triangle, so it must be green in every case.
        EXPECT_EQ(Pixel(15, 40), GREEN) << c.what;
    }
}

TEST_F(SoftScene, BackFacesAreCulledOnlyUnderTheCullBit)
{
    struct Case {
        const char* name;
        bool front;   // counter-clockwise as a viewer sees the screen
        bool cull;
        bool drawn;
    };
    const Case cases[] = {
        {"front face, culling", true, true, true},
        {"back face, culling", false, true, false},
        {"back face, no culling", false, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Model(PixelMatrix());
        SetGeometry(DL_GEOM_SHADE | (c.cull ? DL_GEOM_CULL_BACK : 0));
        RenderMode(RM_NONE);
        ModeWord(19);
        Prim(WHITE);
        // (0, 0) -> (0, 20) -> (20, 0): down, then up to the right, then back: counter-clockwise
        // as seen.
        Vertices(0, {DlVertex{.x = 0, .y = 0, .r = 0, .g = 255, .b = 0}, DlVertex{.x = 0, .y = 20},
                     DlVertex{.x = 20, .y = 0}});
        if (c.front) Triangle(0, 1, 2);
        else Triangle(0, 2, 1);
        Draw();
        EXPECT_EQ(Pixel(3, 3) != OPAQUE_BLACK, c.drawn) << c.name;
    }
}

TEST_F(SoftScene, TriangleCrossingTheNearPlaneDrawsOnlyItsPartInFront)
{
    Model(PixelMatrix());
    SetGeometry(DL_GEOM_SHADE);
    RenderMode(RM_NONE);
    ModeWord(19);
    Prim(WHITE);
    // z / 1000 below -1 lies before the near plane: the corner at x = 100 is cut off at x = 50.
    Vertices(0, {DlVertex{.x = 0, .y = 0, .z = 0}, DlVertex{.x = 0, .y = 100, .z = 0},
                 DlVertex{.x = 100, .y = 0, .z = -2000}});
    Triangle(0, 1, 2);
    Draw();
    EXPECT_EQ(Pixel(10, 10), WHITE);
    EXPECT_EQ(Pixel(45, 2), WHITE);
    EXPECT_EQ(Pixel(55, 2), OPAQUE_BLACK);
    // Column 50 lies on the cut itself, so the count starts at column 51, where nothing may be
    // white.
    EXPECT_EQ(Count(WHITE, 51, 0, SOFT_WIDTH, SOFT_HEIGHT), 0);
}

TEST_F(SoftScene, LightingShadesFromTheNormalAmbientAndOneLight)
{
    struct Case {
        const char* name;
        int8_t normalZ;
        uint32_t expected;
    };
    const Case cases[] = {
        {"facing the light", 127, Rgba(50, 200, 0)},
        {"facing away", -127, Rgba(50, 0, 0)},
    };
    for (const Case& c : cases) {
        SetUp();
        Model(PixelMatrix());
        const uint8_t ambient[16] = {50, 0, 0};
        // The light is green at 200, and its only non-zero direction byte is 127. A normal of z
        // 127 faces it fully, and z -127 faces away.
        const uint8_t light[16] = {0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 127};
        Put(DL_W0_LIGHT_AMBIENT, Place(ambient, sizeof ambient));
        Put(DL_W0_LIGHT_COLOUR, Place(light, sizeof light));
        Put(DL_OP_MOVE_WORD | DL_MOVE_WORD_LIGHTS << 24, DL_ONE_LIGHT);
        SetGeometry(DL_GEOM_SHADE | DL_GEOM_LIGHTING);
        RenderMode(RM_NONE);
        ModeWord(19);
        Prim(WHITE);
        const uint8_t n = static_cast<uint8_t>(c.normalZ);
        // With lighting on, the vertex colour bytes carry the normal instead, so the blue byte is
        // the normal's z.
        Vertices(0, {DlVertex{.x = 0, .y = 0, .r = 0, .g = 0, .b = n}, DlVertex{.x = 0, .y = 20, .r = 0, .g = 0, .b = n},
                     DlVertex{.x = 20, .y = 0, .r = 0, .g = 0, .b = n}});
        Triangle(0, 1, 2);
        Draw();
        // Red is the ambient 50 in both cases. Green adds the full light when facing it, and
        // nothing when facing away, not a negative amount.
        EXPECT_EQ(Pixel(3, 3), c.expected) << c.name;
    }
}

TEST_F(SoftScene, DegenerateMatricesDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, 1.0e30f, 0.0f}) {
        SetUp();
        float m[16];
        // Every entry of the projection gets the same bad value. With NaN or infinity they spread
        // through the products, 1e30 squared overflows, and all zeros give w = 0 for each vertex.
        for (float& e : m) e = bad;
        Put(DL_W0_PROJECTION_MATRIX, Place(m, sizeof m));
        SetGeometry(DL_GEOM_SHADE | DL_GEOM_SMOOTH);
        RenderMode(RM_DEPTH);
        ModeWord(13);
        TextureOn();
        Vertices(0, {DlVertex{.x = 0, .y = 0, .s = 100}, DlVertex{.x = 0, .y = 20}, DlVertex{.x = 20, .y = 0}});
        Triangle(0, 1, 2);
        Draw();
        // Every pixel must stay opaque black for each bad value.
        EXPECT_EQ(Count(OPAQUE_BLACK), SOFT_PIXELS) << bad;
    }
}

// ---- Blending -------------------------------------------------------------------------------

TEST_F(SoftScene, TranslucentPresetBlendsHalfAndHalfAndSharedEdgesBlendOnce)
{
    Background(BLUE);
    Model(PixelMatrix());
    SetGeometry(DL_GEOM_SHADE);
    RenderMode(RM_PRESET_21);
    ModeWord(18);
    // Alpha 128 under preset 21 mixes about half of the vertex red with the blue behind it.
    Prim(Rgba(255, 255, 255, 128));
    // Two triangles sharing the diagonal of an 8 x 8 square.
    const DlVertex corner{.r = 255, .g = 0, .b = 0};
    DlVertex v[4] = {corner, corner, corner, corner};
    v[0].x = 20, v[0].y = 20;
    v[1].x = 28, v[1].y = 20;
    v[2].x = 28, v[2].y = 28;
    v[3].x = 20, v[3].y = 28;
    Vertices(0, {v[0], v[1], v[2], v[3]});
    Triangle(0, 1, 2);
    Triangle(0, 2, 3);
    Draw();

    const uint32_t half = Pixel(20, 20);
    // Red blended over blue at about half comes to about 128 red and 127 blue.
    EXPECT_NEAR(Channel(half, 0), 128, 1);
    EXPECT_EQ(Channel(half, 1), 0);
    EXPECT_NEAR(Channel(half, 2), 127, 1);
    // All 64 square pixels hold the same half mix, so pixels on the shared diagonal were blended
    // only once. A second blend would push them further toward red.
    EXPECT_EQ(Count(half, 20, 20, 28, 28), 64);
    // The 10 x 10 area around the square has 36 pixels outside it, all still blue, so nothing was
    // drawn outside the square.
    EXPECT_EQ(Count(BLUE, 19, 19, 29, 29), 100 - 64);
}

// ---- Fog --------------------------------------------------------------------------------------

// Level fog: the program's presets under level fog (the fog bases of the render mode) with the
// geometry fog bit move a pixel's colour toward the fog colour by its eye distance, from none up
// to half the far plane to all of it at the far plane; without either, the colour stays. A
// square facing the eye at each distance, seen through the views' perspective (far plane 1000).
TEST_F(SoftScene, LevelFogGrowsWithTheEyeDistanceFromHalfTheFarPlane)
{
    constexpr uint32_t FOG = Rgba(0, 0, 248);
    struct Case {
        const char* what;
        int32_t levelFog;
        uint32_t geometry;
        int16_t distance;             // eye distance of the square
        int32_t red, blue;            // the pixel's channels
    };
    const Case cases[] = {
        {"near the eye: no fog", 1, DL_GEOM_FOG, 60, 255, 0},
        {"the floor a few steps ahead: no fog", 1, DL_GEOM_FOG, 400, 255, 0},
        {"three quarters of the far plane: half way", 1, DL_GEOM_FOG, 750, 128, 124},
        {"by the far plane: the fog colour", 1, DL_GEOM_FOG, 990, 5, 243},
        {"no geometry fog bit", 1, 0, 990, 255, 0},
        {"a level without fog", 0, DL_GEOM_FOG, 990, 255, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        g_LevelFogOn = c.levelFog;
        // Level fog is read when the render state is reset, so the reset must come after the flag
        // is set. Both are put back at the end of the test.
        ResetRenderState();
        float projection[16];
        uint16_t norm = 0;
        MatPerspective(projection, &norm, 60.0f, 4.0f / 3.0f, 16.0f, 1000.0f, 1.0f);
        Put(DL_W0_PROJECTION_MATRIX, Place(projection, sizeof projection));
        float identity[16];
        MatIdentity(identity);
        Model(Place(identity, sizeof identity));
        SetGeometry(DL_GEOM_SHADE | c.geometry);
        RenderMode(RenderModeValue(8));   // the opaque preset of untextured level geometry
        ModeWord(19);
        Prim(WHITE);
        Put(DL_OP_FOG_COLOUR, FOG);
        const int16_t d = c.distance;
        // The corners lie at -e and 3e, with e = d / 4, so the hypotenuse passes through (e, e).
        // The point straight ahead of the eye is always inside. For example, at d = 60 the
        // triangle spans -15 to 45.
        const int16_t e = static_cast<int16_t>(d / 4);
        const DlVertex corner{.z = static_cast<int16_t>(-d), .r = 255, .g = 0, .b = 0};
        DlVertex v[3] = {corner, corner, corner};
        v[0].x = static_cast<int16_t>(-e), v[0].y = static_cast<int16_t>(-e);
        v[1].x = static_cast<int16_t>(3 * e), v[1].y = static_cast<int16_t>(-e);
        v[2].x = static_cast<int16_t>(-e), v[2].y = static_cast<int16_t>(3 * e);
        Vertices(0, {v[0], v[1], v[2]});
        Triangle(0, 1, 2);
        Draw();
        const uint32_t p = Pixel(SOFT_WIDTH / 2, SOFT_HEIGHT / 2);
        // Fog rises from 0 at half the far plane (500) to 1 at 1000. At 750 it is 0.5: red 255
        // goes to about 128 and blue to about 124. At 990 it is 0.98: red about 5 and blue about
        // 243.
        EXPECT_NEAR(Channel(p, 0), c.red, 2) << c.what;
        EXPECT_EQ(Channel(p, 1), 0) << c.what;
        EXPECT_NEAR(Channel(p, 2), c.blue, 2) << c.what;
    }
    g_LevelFogOn = 0;
    ResetRenderState();
}

// ---- Pen and ink ----------------------------------------------------------------------------

// A white fill in the ink render mode (preset 18) paints the background and the inside of what
// was drawn and keeps the outline: the triangle's pixels next to the background stay red, and a
// nearer triangle's outline shows over a farther one, whose own inside turns white.
TEST_F(SoftScene, InkFillKeepsOnlyTheOutlinesOfWhatWasDrawn)
{
    Model(PixelMatrix());
    SetGeometry(DL_GEOM_SHADE);
    RenderMode(RM_DEPTH);
    ModeWord(19);
    Prim(WHITE);
    // The red triangle lies at z 500, behind the green one at z 0, so the green outline must win
    // where they overlap.
    const DlVertex red{.z = 500, .r = 255, .g = 0, .b = 0};
    const DlVertex green{.z = 0, .r = 0, .g = 255, .b = 0};
    DlVertex v[6] = {red, red, red, green, green, green};
    v[0].x = 10, v[0].y = 10, v[1].x = 10, v[1].y = 90, v[2].x = 90, v[2].y = 10;     // far, red
    v[3].x = 20, v[3].y = 20, v[4].x = 20, v[4].y = 40, v[5].x = 40, v[5].y = 20;     // near, green
    Vertices(0, {v[0], v[1], v[2], v[3], v[4], v[5]});
    Triangle(0, 1, 2);
    Triangle(3, 4, 5);
    RenderMode(RenderModeValue(18));
    // The white fill under preset 18 comes after both triangles, so it must work from the colour
    // and depth already drawn.
    Fill(0, 0, SOFT_WIDTH, SOFT_HEIGHT);
    Draw();

    EXPECT_EQ(Pixel(5, 5), WHITE) << "background";
    EXPECT_EQ(Pixel(50, 20), WHITE) << "inside the red triangle";
    EXPECT_EQ(Pixel(24, 24), WHITE) << "inside the green triangle";
    EXPECT_EQ(Pixel(10, 50), RED) << "the red triangle's left edge, next to the background";
    EXPECT_EQ(Pixel(50, 10), RED) << "its top edge";
    // Pixel (20, 30) lies on the green triangle's left edge, which sits in front of the red
    // surface.
    EXPECT_EQ(Pixel(20, 30), GREEN) << "the green triangle's left edge, in front of the red one";
    EXPECT_EQ(Pixel(19, 30), WHITE) << "the farther red surface beside it";
    EXPECT_GT(Count(RED), 150);
    // The red count must stay between 150 and 300. A filled 80 x 80 triangle would be about 3200
    // pixels, so these limits allow an outline but not the whole surface.
    EXPECT_LT(Count(RED), 300) << "an outline, not the surface";
}

// ---- Textures -------------------------------------------------------------------------------

// An 8 x 8 texture set of format 2: red, green / blue, white quarters of 4 x 4 texels.
datagen::Bytes CheckerSet()
{
    datagen::Bytes pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The quarters are numbered 0 top left, 1 top right, 2 bottom left and 3 bottom right.
            // The colour bits below give red, green, blue and white.
            const int quarter = (y / 4) * 2 + x / 4;
            const uint8_t r = quarter == 0 || quarter == 3 ? 31 : 0;
            const uint8_t g = quarter == 1 || quarter == 3 ? 31 : 0;
            const uint8_t b = quarter >= 2 ? 31 : 0;
            datagen::PutRgba5551(pixels, r, g, b, true);
        }
    }
    datagen::TextureImage image;
    image.format = GFXDLL_FORMAT_RGBA5551;
    // widthExp and heightExp of -3 give an 8 x 8 image. EveryPixelFormatDecodes reads width 8 for
    // the same value.
    image.widthExp = -3;
    image.heightExp = -3;
    image.pixels = pixels;
    return datagen::BuildTextureSet({image});
}

TEST_F(SoftScene, TexturedQuadShowsTheCheckerRepeatedOrClamped)
{
    struct Case {
        const char* name;
        int16_t texels;     // across the 16-pixel quad
        uint32_t clamp;
        uint32_t expected[4][4];   // colour of each 4 x 4 block of pixels, rows then columns
    };
    const Case cases[] = {
        {"whole texture", 8, 0, {{RED, RED, GREEN, GREEN}, {RED, RED, GREEN, GREEN},
                                 {BLUE, BLUE, WHITE, WHITE}, {BLUE, BLUE, WHITE, WHITE}}},
        {"twice, repeated", 16, 0, {{RED, GREEN, RED, GREEN}, {BLUE, WHITE, BLUE, WHITE},
                                    {RED, GREEN, RED, GREEN}, {BLUE, WHITE, BLUE, WHITE}}},
        {"twice, clamped", 16, DL_SELECT_CLAMP_S | DL_SELECT_CLAMP_T,
         {{RED, GREEN, GREEN, GREEN}, {BLUE, WHITE, WHITE, WHITE},
          {BLUE, WHITE, WHITE, WHITE}, {BLUE, WHITE, WHITE, WHITE}}},
        {"twice, clamped in s", 16, DL_SELECT_CLAMP_S,
         {{RED, GREEN, GREEN, GREEN}, {BLUE, WHITE, WHITE, WHITE},
          {RED, GREEN, GREEN, GREEN}, {BLUE, WHITE, WHITE, WHITE}}},
    };
    const datagen::Bytes set = CheckerSet();
    for (const Case& c : cases) {
        SetUp();
        // Two texture numbers are announced. The refused first record leaves number 0 empty, so
        // the checker becomes number 1, the number selected below.
        SoftStartTextureEnumeration(2, nullptr, 0);
        SoftEnumerateTexture(set.data(), 0, nullptr);   // a refused record: number 0 stays empty
        SoftEnumerateTexture(set.data(), static_cast<uint32_t>(set.size()), nullptr);
        Model(PixelMatrix());
        RenderMode(RM_NONE);
        ModeWord(13);
        TextureOn();
        Select(1, c.clamp);
        // For example, 8 texels span 512 units over 16 pixels, which is 2 pixels a texel, so each
        // 4-texel quarter covers 8 pixels.
        const int16_t far = static_cast<int16_t>(c.texels * 64);   // 64 units a texel at scale 0.5
        Vertices(0, {DlVertex{.x = 40, .y = 40, .s = 0, .t = 0}, DlVertex{.x = 56, .y = 40, .s = far, .t = 0},
                     DlVertex{.x = 56, .y = 56, .s = far, .t = far}, DlVertex{.x = 40, .y = 56, .s = 0, .t = far}});
        Triangle(0, 1, 2);
        Triangle(0, 2, 3);
        Draw();
        // Each 4 x 4 block of pixels is checked in full. When clamped, s and t past texel 7 repeat
        // the last column or row, which is why clamped blocks keep the right and bottom colours.
        for (int32_t by = 0; by < 4; ++by) {
            for (int32_t bx = 0; bx < 4; ++bx) {
                EXPECT_EQ(Count(c.expected[by][bx], 40 + 4 * bx, 40 + 4 * by, 44 + 4 * bx, 44 + 4 * by), 16)
                    << c.name << ": block " << bx << ", " << by;
            }
        }
    }
}

TEST(SoftTexels, EveryPixelFormatDecodes)
{
    struct Case {
        const char* name;
        uint8_t format;
        datagen::Bytes row;   // one row of 16 texels
        int32_t s;
        SoftRgba expected;
    };
    datagen::Bytes rgba;
    // Blue follows the texel number over 31, and texel 3 alone has its alpha bit clear.
    for (int i = 0; i < 16; ++i) datagen::PutRgba5551(rgba, 31, 0, static_cast<uint8_t>(i), i != 3);
    datagen::Bytes i8(16, 0), i4(8, 0), ia44(16, 0);
    i8[5] = 51;
    // Texels 4 and 5 share byte 2. High nibble 15 gives 1.0, and low nibble 3 gives 3 / 15 = 0.2.
    i4[2] = 0xF3;     // texels 4 and 5: high nibble first
    ia44[7] = 0xA5;   // intensity 10, alpha 5
    const Case cases[] = {
        {"I8", GFXDLL_FORMAT_I8, i8, 5, {0.2f, 0.2f, 0.2f, 0.2f}},
        {"I4 high nibble", GFXDLL_FORMAT_I4, i4, 4, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"I4 low nibble", GFXDLL_FORMAT_I4, i4, 5, {0.2f, 0.2f, 0.2f, 0.2f}},
        {"IA44", GFXDLL_FORMAT_IA44, ia44, 7, {10.0f / 15, 10.0f / 15, 10.0f / 15, 5.0f / 15}},
        {"RGBA5551", GFXDLL_FORMAT_RGBA5551, rgba, 2, {1.0f, 0.0f, 2.0f / 31, 1.0f}},
        {"RGBA5551 transparent", GFXDLL_FORMAT_RGBA5551, rgba, 3, {1.0f, 0.0f, 3.0f / 31, 0.0f}},
    };
    for (const Case& c : cases) {
        const datagen::Bytes record = datagen::BuildDriverTextureRecord(c.format, 16, 1, c.row);
        const SoftTexture view = SoftTextureView(record.data(), record.size(), true, 0, 0);
        ASSERT_TRUE(view.valid) << c.name;
        const SoftRgba t = SoftFetchTexel(view, c.s, 0, 0);
        EXPECT_NEAR(t.r, c.expected.r, 1e-4) << c.name;
        EXPECT_NEAR(t.g, c.expected.g, 1e-4) << c.name;
        EXPECT_NEAR(t.b, c.expected.b, 1e-4) << c.name;
        EXPECT_NEAR(t.a, c.expected.a, 1e-4) << c.name;
        // Dropping the last 9 bytes leaves fewer bytes than the 16 texels need, so the view must
        // refuse the record.
        const datagen::Bytes cut(record.begin(), record.end() - 9);   // rows no longer all there
        EXPECT_FALSE(SoftTextureView(cut.data(), cut.size(), true, 0, 0).valid) << c.name;
    }

    // Colour-indexed: an 8-bit image through a palette of RGBA16 entries; palette 3 of 2 is 1.
    datagen::TextureImage image;
    image.widthExp = -3;
    image.heightExp = -3;
    image.pixels = datagen::Bytes(64, 1);
    datagen::Bytes first, second;
    datagen::PutRgba5551(first, 0, 0, 0, true);
    datagen::PutRgba5551(first, 31, 0, 0, true);
    datagen::PutRgba5551(second, 0, 0, 0, true);
    datagen::PutRgba5551(second, 0, 31, 0, true);
    const datagen::Bytes set = datagen::BuildTextureSet({image}, {first, second});
    // The view is made with palette 3, and with two palettes this resolves to the second. Each
    // texel holds index 1, which is green there.
    const SoftTexture view = SoftTextureView(set.data(), set.size(), false, 0, 3);
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(view.width, 8);
    const SoftRgba green = SoftFetchTexel(view, 2, 2, 2);
    EXPECT_EQ(green.g, 1.0f);
    EXPECT_EQ(green.r, 0.0f);
    // With palette mode 0, the same index byte 1 is read as intensity 1 / 255.
    EXPECT_NEAR(SoftFetchTexel(view, 2, 2, 0).r, 1.0f / 255, 1e-6) << "no palette mode: intensity";
}

// A 16 x 16 picture tile of format 2 whose texel (x, y) has red 2x, green 2y, blue 31; texel
// (0, 0) is transparent.
datagen::Bytes GradientTile()
{
    datagen::Bytes pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            datagen::PutRgba5551(pixels, static_cast<uint8_t>(2 * x), static_cast<uint8_t>(2 * y), 31,
                                 !(x == 0 && y == 0));
    return datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_RGBA5551, 16, 16, pixels);
}

uint32_t GradientColour(int32_t tx, int32_t ty)
{
    // A 5-bit value is widened to 8 bits, rounded: 30 gives (7650 + 15) / 31 = 247.
    const auto expand = [](int32_t v5) { return static_cast<uint32_t>((v5 * 255 + 15) / 31); };
    return Rgba(expand(2 * tx), expand(2 * ty), 255);
}

TEST_F(SoftScene, TextureRectangleMapsTheWholePictureAtScaleOneAndThreeQuarters)
{
    struct Case {
        const char* name;
        int32_t size;   // pixels covered
    };
    const datagen::Bytes tile = GradientTile();
    for (const Case& c : {Case{"scale 1", 16}, Case{"scale 0.75", 12}}) {
        SetUp();
        SoftStartTextureEnumeration(1, nullptr, 0);
        SoftEnumerateTexture(tile.data(), 0, nullptr);
        Background(OPAQUE_BLACK);
        RenderMode(RM_PRESET_25);
        ModeWord(27);
        Env(Rgba(255, 255, 255, 255));
        Select(0);
        const int32_t x0 = 20, y0 = 30;
        // The step is texels per pixel in units of DL_TEXRECT_STEP_ONE. For 16 pixels it is
        // exactly one texel a pixel; for 12 it is 16 / 12, truncated.
        const uint16_t step = static_cast<uint16_t>(16 * DL_TEXRECT_STEP_ONE / c.size);
        // Rectangle corners are given in quarter pixels.
        TextureRect(x0 * 4, y0 * 4, (x0 + c.size) * 4, (y0 + c.size) * 4, 0, 0, step, step);
        Draw();

        // Only the transparent texel (0, 0) lets the black background show inside the rectangle.
        EXPECT_EQ(Count(OPAQUE_BLACK, x0, y0, x0 + c.size, y0 + c.size), 1) << c.name << ": the transparent texel";
        EXPECT_EQ(Pixel(x0, y0), OPAQUE_BLACK) << c.name;
        for (int32_t j = 0; j < c.size; ++j) {
            for (int32_t i = 0; i < c.size; ++i) {
                // For example, at scale 0.75, pixel 11 maps to texel 11 * 16 / 12, about 14.67,
                // which truncates to 14.
                const int32_t tx = i * step / DL_TEXRECT_STEP_ONE, ty = j * step / DL_TEXRECT_STEP_ONE;
                if (tx == 0 && ty == 0) continue;
                ASSERT_EQ(Pixel(x0 + i, y0 + j), GradientColour(tx, ty))
                    << c.name << ": pixel " << i << ", " << j;
            }
        }
        const int32_t last = (c.size - 1) * step / DL_TEXRECT_STEP_ONE;
        EXPECT_GE(last, 14) << c.name << ": the picture is spanned to its end";
        // The black count is every pixel but the covered ones, plus the single transparent one, so
        // nothing was drawn outside the rectangle.
        EXPECT_EQ(Count(OPAQUE_BLACK), SOFT_PIXELS - c.size * c.size + 1) << c.name << ": nothing outside";
    }
}

// A textured rectangle of two triangles mapping one texel to one pixel, its texels half a texel
// off the pixels, samples each pixel's centre exactly on a texel's left and top edges: the texel
// there is that one, so the picture comes out pixel for pixel.
TEST_F(SoftScene, TexelsSampledOnTheirEdgesComeOutPixelForPixel)
{
    const datagen::Bytes tile = GradientTile();
    SoftStartTextureEnumeration(1, nullptr, 0);
    SoftEnumerateTexture(tile.data(), 0, nullptr);
    Background(OPAQUE_BLACK);
    Model(PixelMatrix());
    RenderMode(RM_NONE);
    ModeWord(13);
    TextureOn();
    Select(0);
    // 64 units a texel at scale 0.5: the corners lie half a texel (32 units) before texel 0.
    const int16_t near = -32, far = static_cast<int16_t>(-32 + 16 * 64);
    constexpr int16_t x0 = 40, y0 = 30;
    Vertices(0, {DlVertex{.x = x0, .y = y0, .s = near, .t = near},
                 DlVertex{.x = x0 + 16, .y = y0, .s = far, .t = near},
                 DlVertex{.x = x0 + 16, .y = y0 + 16, .s = far, .t = far},
                 DlVertex{.x = x0, .y = y0 + 16, .s = near, .t = far}});
    Triangle(0, 1, 2);
    Triangle(0, 2, 3);
    Draw();
    for (int32_t j = 0; j < 16; ++j) {
        for (int32_t i = 0; i < 16; ++i) {
            if (i == 0 && j == 0) continue;   // the transparent texel
            // Each pixel must show its own texel, with none taken from the left or upper
            // neighbour.
            ASSERT_EQ(Pixel(x0 + i, y0 + j), GradientColour(i, j)) << "pixel " << i << ", " << j;
        }
    }
    // Pixel (x0, y0) shows the transparent texel and is added to the black count only if it is
    // black.
    EXPECT_EQ(Count(OPAQUE_BLACK), SOFT_PIXELS - 16 * 16 + (Pixel(x0, y0) == OPAQUE_BLACK ? 1 : 0))
        << "nothing outside";
}

} // namespace
