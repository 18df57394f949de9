// draw2d.h -- 2-D drawing over the 3-D picture: bitmap text in three fonts, numbers of digit
// pictures, filled, outlined and bevelled rectangles, pictures of the data image's picture sets,
// the two HUD meters with their slide scripts, and the frame-rate and benchmark overlay. Every
// routine writes display-list commands into the current list, in pixels of the 320 x 240 logical
// screen; a caller first sets the render state with the matching "begin" routine.
#pragma once

#include <cstdint>


// ---- Fonts and character maps ---------------------------------------------------------------
inline constexpr int32_t FONT_LARGE = 0;    // cell 24, picture set type 2, map B
inline constexpr int32_t FONT_MEDIUM = 1;   // cell 12, picture set type 1, map A (C in the overlay)
inline constexpr int32_t FONT_SMALL = 4;    // cell 8, picture set type 6, map A

// Picture set types (keys of the "graphicset type" table).
inline constexpr int32_t PICTURES_FONT_LARGE = 2;
inline constexpr int32_t PICTURES_FONT_MEDIUM = 1;
inline constexpr int32_t PICTURES_FONT_SMALL = 6;
inline constexpr int32_t PICTURES_DIGITS = 4;
inline constexpr int32_t PICTURES_METER_FRAME = 401;
inline constexpr int32_t PICTURES_TITLE = 902;

inline constexpr uint8_t GLYPH_NONE = 255;
inline constexpr int32_t CHARACTER_MAPS = 3;   // A, B, C
inline constexpr int32_t MAP_A = 0;
inline constexpr int32_t MAP_B = 1;
inline constexpr int32_t MAP_C = 2;
inline constexpr int32_t MAX_ACCENT_MARKS = 20;   // per string and pass

struct CharMapEntry {
    uint8_t glyph;    // 0-127, GLYPH_NONE when the character has no glyph
    uint8_t accent;   // 1: an accent mark is drawn over the glyph
};

struct TextState {
    int32_t font = FONT_LARGE;
    uint8_t colour1[3] = {200, 200, 138};   // the face (environment colour)
    uint8_t colour2[3] = {86, 71, 47};      // the second colour (primitive colour)
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t spacingX = 2;                   // shadow offset steps
    int32_t spacingY = 2;
};

// ---- HUD meters ---------------------------------------------------------------------------
// Slide script ops: 1 jump (x, y), 2 wait (n), 3 glide (x, y, n), 4 fall (a), 5 fall sideways (a),
// 6 stop; any other op ends the script.
enum SliderState : int32_t {
    SLIDER_IDLE = 0,      // script ended
    SLIDER_READING = 1,
    SLIDER_WAITING = 2,
    SLIDER_GLIDING = 3,
    SLIDER_FALLING = 4,
    SLIDER_FALLING_SIDEWAYS = 5,
};

struct HudSlider {
    int32_t onScreen;
    const int32_t* script;   // the next word to read
    int32_t state;
    int32_t wait;
    float x, y;
    float targetX, targetY;
    float velocityX, velocityY;
    float accelerationX, accelerationY;
    float stepFraction;
};

struct HudMeter {
    HudSlider slider;
    int32_t displayed;    // the value the bar shows, -1 at start
    const char* label;
    const void* owner;    // null: hidden
    int32_t value;        // percent
};

struct HudMeters {
    HudMeter primary;
    HudMeter secondary;
};

// The scripts the meters use.
extern const int32_t g_PrimaryParkScript[];
extern const int32_t g_SecondaryParkScript[];
extern const int32_t g_MeterShowScript[];

// ---- The 2-D drawing state ----------------------------------------------------------------
struct Draw2DState {
    HudMeters meters = {};
    int32_t fontsLoaded = 0;   // 0 until InitFonts finds the font pictures
    CharMapEntry maps[CHARACTER_MAPS][256] = {};
    TextState text;
    int32_t pictureTexture = -1;   // the selected picture texture, -1 when none
};

extern Draw2DState g_Draw2D;

// Back to the state before InitFonts, with parked meters and the overlay's counters cleared
// (tests; the program starts with it).
void Draw2DReset();

// Where "Can't write FPS.TXT" goes (stderr by default); tests may collect it.
using Draw2DReportHandler = void (*)(const char* text);
void SetDraw2DReportHandler(Draw2DReportHandler handler);

// ---- Text ---------------------------------------------------------------------------------
// Finds the large font's pictures (selects frame 42 of set type 2) and builds the three maps
// for the edition. 1 when the fonts are loaded, else 0 (and no text is drawn).
int32_t InitFonts();
// The maps alone: with european set, the Latin-1 letters of the Italian, Spanish and French
// editions are added.
void BuildCharacterMaps(bool european);

void BeginTextDrawing();
void SetTextColours(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2);
void SetTextScale(float sx, float sy);
void SelectFontLarge();
void SelectFontMedium();
void SelectFontSmall();
// Cell of the current font: 24, 12, 16 (font 3), 8, 6 (font 5), else 1.
int32_t GetFontCellSize();
int32_t FontCellSize(int32_t font);

void DrawString(const char* text, float x, float y, int32_t alpha, int32_t centre, int32_t shadow, float sx,
                float sy);
void DrawStringRaw(const char* text, float x, float y, float sx, float sy, int32_t shadow, int32_t alpha,
                   int32_t font);
// Up to four digits of |value| (9999 at most) from the digit pictures.
void DrawNumber(int32_t value, float x, float y, float sx, float sy, int32_t alpha, int32_t rightAligned,
                int32_t minimumDigits);

// The game modes' text: one line in the font from x at the given glyph scale, both text colours
// the rgba's colour, no shadow; the text drawing state is set first. Nothing without fonts.
void DrawTextLine(int32_t font, const char* text, float x, float y, float scaleX, float scaleY, uint32_t rgba);
// Width of a line as the glyph run advances over it (0 without fonts).
float TextLineWidth(int32_t font, const char* text, float scaleX);

// ---- Shapes -------------------------------------------------------------------------------
void Begin2DDrawing();
// Corners clamped to 0..1023; the lower right is exclusive.
void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b, int32_t a);
void DrawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness, int32_t r, int32_t g,
                     int32_t b, int32_t a);
void DrawBevelBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t border, int32_t sunken, int32_t r,
                  int32_t g, int32_t b, int32_t a);

// ---- Pictures -----------------------------------------------------------------------------
// A picture is frame `frame` of the picture set of type `set`.
void BeginImageDrawing(int32_t alpha);
// The colour the pictures drawn next are multiplied by, with their alpha (after BeginImageDrawing
// they keep their own colours).
void SetImageColour(int32_t r, int32_t g, int32_t b, int32_t alpha);
void SelectPictureFrame(int32_t set, int32_t frame);
// Scaled: (x, y) to (x + w sx, y + h sy); else (x, y) to (x + 0.75 w, y + 0.75 h). A texture 240
// high is a full-screen picture of two halves (frames t and t + 1).
void DrawPicture(int32_t set, int32_t frame, float x, float y, float sx, float sy, int32_t scaled);
// As DrawPicture at 0.75 of the scale (image 104 at full scale), only with at least 1000 free
// commands and the game data ready.
void DrawImage(int32_t image, int32_t frame, float x, float y, float sx, float sy, int32_t scaled);
// The frame's texture size; 0 x 0 for an unknown set; unchanged before the game data is ready.
void GetImageDimensions(int32_t image, int32_t frame, int32_t* width, int32_t* height);

// The game modes' pictures: frame 0 of a picture set, drawn scaled in the picture state with the
// given alpha. PictureSize answers 1 and the size when the picture can be drawn, else 0.
int32_t PictureSize(int32_t picture, int32_t* width, int32_t* height);
void DrawPicture(int32_t picture, float x, float y, float scaleX, float scaleY, int32_t alpha);

// ---- Meters -------------------------------------------------------------------------------
void InitHudSlider(HudSlider* slider, float x, float y);
void StartHudSlider(HudSlider* slider, const int32_t* script);
// One step of the slider's script.
void StepHudSlider(HudSlider* slider);

void InitMeterBars(HudMeters* meters);
void ShowPrimaryMeter(HudMeters* meters, const void* owner, const char* label);
void ShowSecondaryMeter(HudMeters* meters, const void* owner, const char* label);
void SetPrimaryMeter(HudMeters* meters, int32_t percent);
void SetSecondaryMeter(HudMeters* meters, int32_t percent);
void HidePrimaryMeter(HudMeters* meters);
void HideSecondaryMeter(HudMeters* meters);
// The game mode in which the meters show (the game's MODE_GAMEPLAY).
inline constexpr int32_t METERS_GAME_MODE = 13;
// Both meters that have an owner, in the gameplay mode while no cut-scene drives the camera,
// with the HUD opacity of the settings.
void DrawMeters(HudMeters* meters, int32_t currentMode, int32_t opacity);

// ---- Frame-rate overlay -------------------------------------------------------------------
inline constexpr const char* FPS_FILE = "FPS.TXT";
inline constexpr const char* GAME_VERSION_TEXT = "v1.04";
inline constexpr int32_t FRAME_RATE_HISTORY = 16;
// With a frame-rate option on: the benchmark and frame-rate lines; with the game-index option,
// "FPS.TXT" and one quit request after the first lap of the demos.
void DrawFrameRate();
