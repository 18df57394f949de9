// menu.h -- menus: bars and pop-ups of command items with grey and check states, found by id.
// They are kept apart from any window (the launcher's menu is never attached to its window, so its
// marks are not seen); nothing is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct Menu;

inline constexpr uint32_t MF_ENABLED = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_UNCHECKED = 0x0000;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;

Menu* CreateMenu();
void DestroyMenu(Menu* menu);
// Appends an item: a command (id) or, with MF_POPUP, the pop-up menu given as sub (owned by
// this menu from then on). False for no menu.
bool AppendMenu(Menu* menu, uint32_t flags, int32_t id, std::string_view text, Menu* sub = nullptr);
// Items are found by id in the menu and its pop-ups. Both answer the previous state, or -1
// (0xFFFFFFFF) when no item has that id.
uint32_t CheckMenuItem(Menu* menu, int32_t id, uint32_t check);
uint32_t EnableMenuItem(Menu* menu, int32_t id, uint32_t enable);
// MF_CHECKED and MF_GRAYED bits of the item, or -1 (0xFFFFFFFF) when none has that id.
uint32_t GetMenuState(const Menu* menu, int32_t id);
std::string MenuItemText(const Menu* menu, int32_t id);

} // namespace plat
