// draw2d.h -- 2-D drawing of text, meters and pictures into the frame's display list.
// Provisional: no font set or picture is loaded yet, so InitFonts finds none and the text and
// picture calls draw nothing; the 2-D drawing module replaces these with the real drawing.
#pragma once

#include <cstdint>

struct GameState;

inline constexpr int32_t FONT_SMALL = 0;
inline constexpr int32_t FONT_MEDIUM = 1;

// Finds the font sets of the data image; 0 when there is none (nothing is drawn then).
int32_t InitFonts();
int32_t FontsReady();
// The players' meters and the HUD.
void DrawMeters(GameState* state);
// One line of text with its left edge at x (font, scale in screen units per glyph cell).
void DrawTextLine(int32_t font, const char* text, float x, float y, float scaleX, float scaleY,
                  uint32_t rgba);
// Width of a text line in the font at the scale (0 without fonts).
float TextLineWidth(int32_t font, const char* text, float scaleX);
// Size of a picture; 0 when the picture is not available.
int32_t PictureSize(int32_t picture, int32_t* width, int32_t* height);
void DrawPicture(int32_t picture, float x, float y, float scaleX, float scaleY, int32_t alpha);
