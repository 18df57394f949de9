// menupages.cpp -- item builders and label printing shared by the page definitions.
#include "menus/menupages.h"
#include "menus/menus.h"

#include <cstdio>
#include <cstring>

namespace menupages {

MenuItemDef Backdrop(int32_t picture)
{
    return MenuItemDef{MENU_ITEM_PICTURE, MENU_FULL_VIEW | MENU_FILL_VIEW | MENU_BACKDROP | MENU_PASSIVE, 0, 0,
                       {0, 0, -1, 1}, MenuPictureId(picture), MenuDrawPictureItem, nullptr, nullptr, 0};
}

MenuItemDef Title(const char* text, int16_t y, int32_t style)
{
    return MenuItemDef{MENU_ITEM_TEXT, MENU_TITLE | MENU_CENTRE | MenuStyle(style), 0, y, {0, 0, -1, 1}, text,
                       MenuDrawTextItem, nullptr, nullptr, 0};
}

MenuItemDef Line(const char* text, uint32_t style, int16_t y, MenuItemSelect select, MenuItemUpdate update,
                 uint32_t extraFlags)
{
    return MenuItemDef{MENU_ITEM_TEXT, MENU_CENTRE | MENU_Y_AFTER | style | extraFlags, 0, y, {0, 0, -1, 1}, text,
                       MenuDrawTextItem, update, select, 0};
}

MenuItemDef Text(const char* text, uint32_t flags, int16_t x, int16_t y, int8_t left, int8_t right, int8_t up,
                 int8_t down, MenuItemSelect select, MenuItemUpdate update, uint32_t extra, MenuItemDraw draw)
{
    return MenuItemDef{MENU_ITEM_TEXT, flags, x, y, {left, right, up, down}, text, draw, update, select, extra};
}

void SetLabel(MenuItem* item, char* buffer, const char* templateText)
{
    // snprintf cuts the template to LABEL_SIZE - 1 characters and always ends it with a NUL.
    std::snprintf(buffer, LABEL_SIZE, "%s", templateText);
    item->data = buffer;
}

void PrintLabel(MenuItem* item, char* buffer, const char* templateText, const char* value)
{
    SetLabel(item, buffer, templateText);
    // The text length is read only after SetLabel has pointed the item at the buffer.
    const int32_t length = MenuItemTextLength(item);
    const int32_t n = static_cast<int32_t>(std::strlen(value));
    // The value is right-aligned over the label's last characters. For example, with length 10 and
    // value "7", at is 9 and one byte is copied. A value longer than the label starts at 0, and
    // only its first length characters are copied.
    const int32_t at = length >= n ? length - n : 0;
    // No NUL is copied, so the template's own terminator still ends the label.
    std::memcpy(buffer + at, value, static_cast<size_t>(length - at));
}

void ShowItem(MenuItem* item, bool shown)
{
    if (shown) {
        // Showing an item also re-enables it.
        item->flags |= MENU_VISIBLE | MENU_ENABLED;
    } else {
        item->flags &= ~(MENU_VISIBLE | MENU_ENABLED);
    }
}

void EnableItem(MenuItem* item, bool enabled)
{
    if (enabled) {
        // Only the enabled bit changes; visibility stays as it was.
        item->flags |= MENU_ENABLED;
    } else {
        item->flags &= ~MENU_ENABLED;
    }
}

} // namespace menupages
