// menu.cpp -- menus as trees of items, found by id.
#include "platform/ui/menu.h"

#include <memory>
#include <vector>

namespace plat {

// One menu entry: a command with an id, a separator, or, with MF_POPUP, a pop-up that owns its
// menu through sub, so freeing a menu frees its pop-ups too.
struct MenuItem {
    uint32_t flags = 0;
    int32_t id = 0;
    std::string text;
    std::unique_ptr<Menu> sub;
};

struct Menu {
    std::vector<MenuItem> items;
};

namespace {

// Searches depth first in append order for the first command item with the id; a pop-up or
// separator never matches itself, but a pop-up's menu is searched before the items after it. Null
// for a null menu or no match.
MenuItem* Find(const Menu* menu, int32_t id)
{
    if (!menu)
        return nullptr;
    for (const MenuItem& item : menu->items) {
        if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id)
            return const_cast<MenuItem*>(&item);
        if (item.sub) {
            if (MenuItem* found = Find(item.sub.get(), id))
                return found;
        }
    }
    return nullptr;
}

constexpr uint32_t NO_ITEM = 0xFFFFFFFFu;

} // namespace

Menu* CreateMenu()
{
    return new Menu;
}

void DestroyMenu(Menu* menu)
{
    delete menu;
}

bool AppendMenu(Menu* menu, uint32_t flags, int32_t id, std::string_view text, Menu* sub)
{
    if (!menu)
        return false;
    MenuItem item;
    item.flags = flags;
    item.id = id;
    item.text = std::string(text);
    // The sub menu is kept only for a pop-up item; for any other item it is neither stored nor
    // freed here.
    if (flags & MF_POPUP)
        item.sub.reset(sub);
    menu->items.push_back(std::move(item));
    return true;
}

uint32_t CheckMenuItem(Menu* menu, int32_t id, uint32_t check)
{
    MenuItem* item = Find(menu, id);
    if (!item)
        return NO_ITEM;
    // Only the MF_CHECKED bit is read and written: flags 0x0009 with check 0 become 0x0001, and
    // 0x0008 is returned.
    const uint32_t old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

uint32_t EnableMenuItem(Menu* menu, int32_t id, uint32_t enable)
{
    MenuItem* item = Find(menu, id);
    if (!item)
        return NO_ITEM;
    const uint32_t old = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

uint32_t GetMenuState(const Menu* menu, int32_t id)
{
    const MenuItem* item = Find(menu, id);
    return item ? item->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED) : NO_ITEM;
}

std::string MenuItemText(const Menu* menu, int32_t id)
{
    const MenuItem* item = Find(menu, id);
    return item ? item->text : std::string();
}

} // namespace plat
