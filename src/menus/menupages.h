// menupages.h -- what the page definitions of the menus folder share: item builders and the
// labels printed over their templates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menus/menus.h"

namespace menupages {

inline constexpr int32_t LABEL_SIZE = 40;
inline constexpr int32_t BACKDROP_TITLE = 900;
inline constexpr int32_t BACKDROP_PAUSE = 901;

// The text cursor of the entry lines (cheat and name entry) blinks with this period (ticks) and is
// shown for the first ticks of each.
inline constexpr float BLINK_PERIOD = 15.0f;
inline constexpr float BLINK_SHOWN = 6.0f;

// Up/down moves by one; left/right do nothing.
inline constexpr int8_t STEPS_VERTICAL[4] = {0, 0, -1, 1};

// Items that cannot be selected still carry up and down steps, so a move passes over them.
// Backdrop picture: its box is the view, scaled to fill it, a dark box during play.
MenuItemDef Backdrop(int32_t picture);
// Page title: fixed height, frame bands, centred, large font.
MenuItemDef Title(const char* text, int16_t y, int32_t style = 0);
// A centred text line below the previous item (gap y) moving up and down.
MenuItemDef Line(const char* text, uint32_t style, int16_t y, MenuItemSelect select,
                 MenuItemUpdate update = nullptr, uint32_t extraFlags = 0);
// A text item with every field given.
MenuItemDef Text(const char* text, uint32_t flags, int16_t x, int16_t y, int8_t left, int8_t right, int8_t up,
                 int8_t down, MenuItemSelect select, MenuItemUpdate update = nullptr, uint32_t extra = 0,
                 MenuItemDraw draw = MenuDrawTextItem);

// Copies the template into buffer (LABEL_SIZE) and prints value over its last characters; the item
// then shows the buffer.
void PrintLabel(MenuItem* item, char* buffer, const char* templateText, const char* value);
// The template alone.
void SetLabel(MenuItem* item, char* buffer, const char* templateText);
// Shows or hides an item; hidden items are disabled too.
void ShowItem(MenuItem* item, bool shown);
void EnableItem(MenuItem* item, bool enabled);

} // namespace menupages
