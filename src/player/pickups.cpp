// pickups.cpp -- items a player takes by touching them: the five pickup tables, the dispatcher,
// the inventory rule, the common feedback, and spent projectiles picked up again.
#include "actors/actors.h"
#include "multiplayer/messagelog.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/audio.h"
#include "base/gamewords.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "input/input.h"
#include "multiplayer/multiplayer.h"
#include "world/world.h"

// Set only by PickupTouch while the network game defers a pickup. While it is set, the weapon,
// life force, power-up and inventory handlers answer 1 without changing anything. The health
// handler still refuses a player at the limit. The ammo handler still adds ammo and only skips the
// feedback.
int32_t g_PickupSilent = 0;

namespace {

constexpr int16_t SOUND_PICKUP = 5000;
constexpr int16_t SOUND_HEALTH = 5001;
constexpr int16_t SOUND_SPECIAL = 5033;
constexpr int32_t SOUND_EXTRA_LIFE = 15005;
constexpr int32_t FLAG_RED = 1804;
constexpr int32_t FLAG_BLUE = 1805;
constexpr int32_t MAX_LIVES_FROM_LIFE_FORCE = 9;
// Both the invincibility and plane walker timers are set to this value, not added to, so a second
// pickup restarts the timer instead of extending it.
constexpr float POWER_UP_TICKS = 120.0f;   // eight seconds

int32_t PickupWeapon(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);
int32_t PickupAmmo(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);
int32_t PickupHealth(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);
int32_t PickupLifeForce(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);
int32_t PickupPowerUp(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item);

// Weapon row: values hold {weapon index, ammo type, ammo amount}; an ammo type of -1 gives no
// ammo.
constexpr PickupEntry W(const char* text, int16_t id, int16_t speech, int16_t weapon, int16_t type, int16_t amount)
{
    return {text, id, SOUND_PICKUP, speech, {weapon, type, amount}, PickupWeapon};
}

// Ammo row: values hold {ammo type, amount, unused}.
constexpr PickupEntry Am(const char* text, int16_t id, int16_t type, int16_t amount)
{
    return {text, id, SOUND_PICKUP, 0, {type, amount, 0}, PickupAmmo};
}

// Health row: values hold {points added, limit in points}; PickupHealth scales both by 256.
constexpr PickupEntry H(const char* text, int16_t id, int16_t speech, int16_t amount, int16_t limit)
{
    return {text, id, SOUND_HEALTH, speech, {amount, limit, 0}, PickupHealth};
}

// Life force row: the empty text shows no notice; values[0] is the life force added toward 100.
constexpr PickupEntry L(int16_t id, int16_t amount)
{
    return {"", id, SOUND_HEALTH, 0, {amount, 0, 0}, PickupLifeForce};
}

// Power-up row: the values stay unused, because PickupPowerUp chooses its effect by item id.
constexpr PickupEntry P(const char* text, int16_t id, int16_t sound, int16_t speech)
{
    return {text, id, sound, speech, {0, 0, 0}, PickupPowerUp};
}

// Network games give the character's start count as the amount of a weapon's pickup; the
// originals stay.
constexpr std::array<PickupEntry, 31> WEAPON_PICKUP_ORIGINALS = {{
    W("long knife", 2001, 310, 1, -1, 0),        W("bow", 2003, 0, 2, 0, 20),
    W("volt bow", 2002, 311, 3, 1, 20),          W("pistol", 2004, 312, 4, 2, 20),
    W("mag 45", 2005, 313, 5, 2, 20),            W("tranquilizer gun", 2006, 316, 6, 4, 10),
    W("shock dart rifle", 2007, 317, 7, 5, 12),  W("shotgun", 2008, 314, 8, 6, 10),
    W("shredder", 2009, 315, 9, 6, 15),          W("plasma rifle", 2010, 318, 10, 9, 100),
    W("heatwave cannon", 2011, 319, 11, 9, 150), W("flash pod", 2012, 330, 12, 10, 3),
    W("skull drill", 2014, 322, 13, 11, 8),      W("mine layer", 2015, 320, 14, 12, 3),
    W("grenade launcher", 2016, 321, 15, 13, 5), W("scorpion launcher", 2017, 332, 16, 14, 3),
    W("harpoon gun", 2100, 326, 17, 15, 6),      W("torpedo launcher", 2101, 327, 18, 16, 3),
    W("flame thrower", 2110, 323, 20, 20, 25),   W("blade wheel", 2111, 324, 21, -1, -1),
    W("nuke", 2112, 325, 22, 22, 10),
    // The split-screen set (speech -1: none).
    W("crossbow", 2113, -1, 24, -1, 0),          W("shock dart rifle", 2114, -1, 25, 24, 10),
    W("assault rifle", 2116, -1, 26, 25, 30),    W("heatwave cannon", 2115, -1, 28, 26, 40),
    W("plasma rifle", 2117, -1, 27, 26, 50),     W("skull drill", 2118, -1, 29, 27, 1),
    W("grenade launcher", 2119, -1, 30, 28, 10), W("scorpion launcher", 2120, -1, 31, 29, 10),
    W("harpoon gun", 2121, -1, 32, -1, 0),       W("torpedo launcher", 2122, -1, 33, 30, 10),
}};
// The live weapon table that TABLES points at. WeaponPickupSetAmount changes its amounts, and
// AmmoPickupsRestore copies the originals back over it.
std::array<PickupEntry, 31> s_WeaponPickups = WEAPON_PICKUP_ORIGINALS;

// Network games change some amounts and texts of these rows once per run; the originals stay.
constexpr std::array<PickupEntry, 36> AMMO_PICKUP_ORIGINALS = {{
    Am("5 arrows", 2200, 0, 5),
    Am("quiver of 10 arrows", 2201, 0, 10),
    Am("3 volt arrows", 2202, 1, 3),
    Am("quiver of 5 volt arrows", 2203, 1, 5),
    Am("10 pistol bullets (clip)", 2500, 2, 10),
    Am("box of 40 bullets", 2504, 2, 40),
    Am("1 tranq dart", 2300, 4, 1),
    Am("5 tranq darts (pak)", 2301, 4, 5),
    Am("5 shock darts", 2400, 5, 5),
    Am("20 shock darts (pak)", 2401, 5, 20),
    Am("3 shotgun shells", 2501, 6, 3),
    Am("box of 10 shotgun shells", 2502, 6, 10),
    Am("3 explosive shotgun shells", 2503, 7, 3),
    Am("30 plasma rounds", 2600, 9, 30),
    Am("150 plasma rounds (pak)", 2601, 9, 150),
    Am("3 flash pods", 2700, 10, 3),
    Am("2 bores", 2701, 11, 2),
    Am("1 mine", 2702, 12, 1),
    Am("1 grenade", 2703, 13, 1),
    Am("5 grenades (box)", 2704, 13, 5),
    Am("4 scorpion missiles", 2705, 14, 4),
    Am("3 spears", 2800, 15, 3),
    Am("1 torpedo", 2801, 16, 1),
    Am("20 .20mm rounds", 3000, 17, 20),
    Am("3 explosive rounds", 3001, 18, 3),
    Am("3 scatter rounds", 3002, 19, 3),
    Am("flame thrower tank", 3010, 20, 50),
    Am("2 nukes", 3011, 22, 2),
    Am("shock darts", 3020, 5, 20),
    Am("shredder shells", 3021, 6, 20),
    Am("plasma cells", 3022, 9, 50),
    Am("skull drill", 3023, 11, 1),
    Am("grenades", 3024, 13, 5),
    Am("missiles", 3025, 14, 5),
    Am("harpoons", 3026, 15, 5),
    Am("torpedo", 3027, 16, 1),
}};
// The live ammo table. AmmoPickupsForNetwork edits its rows in place, so the pointer in TABLES
// stays valid and sees each edit.
std::array<PickupEntry, 36> s_AmmoPickups = AMMO_PICKUP_ORIGINALS;

// Only 1701 and 1704 have a limit of 200 points. In network games that limit becomes twice the
// body's maximum, and PickupCanTake lets a player at full health take only these two rows.
constexpr PickupEntry HEALTH_PICKUPS[] = {
    H("2 health", 1701, 0, 2, 200),      H("10 health", 1702, 0, 10, 100), H("full health", 1703, 340, 100, 100),
    H("ultra health", 1704, 341, 100, 200), H("10 health", 1720, 0, 10, 100), H("25 health", 1721, 0, 25, 100),
    H("50 health", 1722, 0, 50, 100),
};

// Example: five pickups of 1706 add 50 life force; ten of them reach 100, which PickupLifeForce
// turns into a life.
constexpr PickupEntry LIFE_FORCE_PICKUPS[] = {L(1705, 1), L(1706, 10)};

constexpr PickupEntry POWER_UP_PICKUPS[] = {
    P("invincibility", 1800, SOUND_HEALTH, 334),
    P("plane walker", 1801, SOUND_HEALTH, 333),
    P("flashlight", 1802, SOUND_HEALTH, 335),
    P("flashlight battery", 1803, SOUND_HEALTH, 0),
    P("breath of tides", 4380, SOUND_HEALTH, 0),
    P("eye of clarity", 4381, SOUND_HEALTH, 0),
    P("leap of wind", 4382, SOUND_HEALTH, 0),
    P("echoes", 4383, SOUND_HEALTH, 0),
    P("heart of embers", 4384, SOUND_HEALTH, 0),
    P("blue eagle feather", 4400, SOUND_HEALTH, 336),
    P("grey eagle feather", 4401, SOUND_HEALTH, 336),
    P("brown eagle feather", 4402, SOUND_HEALTH, 336),
    P("purple eagle feather", 4403, SOUND_HEALTH, 336),
    P("red eagle feather", 4404, SOUND_HEALTH, 336),
    P("nuke weapon part", 4500, SOUND_SPECIAL, 385),
    P("red flag", FLAG_RED, SOUND_HEALTH, 0),
    P("blue flag", FLAG_BLUE, SOUND_HEALTH, 0),
};
// Keeps the count at 17, so the sum checked by ItemIdsAreUnique still holds.
static_assert(std::size(POWER_UP_PICKUPS) == 17);

// Every item id names one row of one table.
constexpr bool ItemIdsAreUnique()
{
    // 93 = 31 weapon + 36 ammo + 7 health + 2 life force + 17 power-up rows. If any table grows,
    // the write past the end makes constant evaluation fail.
    std::array<int32_t, 93> ids{};
    size_t n = 0;
    for (const PickupEntry& r : WEAPON_PICKUP_ORIGINALS) ids[n++] = r.itemId;
    for (const PickupEntry& r : AMMO_PICKUP_ORIGINALS) ids[n++] = r.itemId;
    for (const PickupEntry& r : HEALTH_PICKUPS) ids[n++] = r.itemId;
    for (const PickupEntry& r : LIFE_FORCE_PICKUPS) ids[n++] = r.itemId;
    for (const PickupEntry& r : POWER_UP_PICKUPS) ids[n++] = r.itemId;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (ids[i] == ids[j]) return false;
    // This check also fails the static_assert when the tables shrink and leave slots unfilled.
    return n == ids.size();
}
static_assert(ItemIdsAreUnique());

// A row pointer paired with a count, so the fixed arrays and the live std::arrays can be searched
// alike.
struct PickupTable {
    const PickupEntry* rows;
    size_t count;
};

// In the order the dispatcher searches them.
const PickupTable TABLES[] = {
    {s_WeaponPickups.data(), s_WeaponPickups.size()},
    {s_AmmoPickups.data(), s_AmmoPickups.size()},
    {HEALTH_PICKUPS, std::size(HEALTH_PICKUPS)},
    {LIFE_FORCE_PICKUPS, std::size(LIFE_FORCE_PICKUPS)},
    {POWER_UP_PICKUPS, std::size(POWER_UP_PICKUPS)},
};

// Linear search. The first matching row wins, and null means the table lacks the id.
const PickupEntry* FindRow(const PickupTable& table, int32_t id)
{
    for (size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].itemId == id) return &table.rows[i];
    }
    return nullptr;
}

// Only simple instances carry these flags. Any other class reads as 0, so it is neither taken nor
// a network object.
uint16_t ItemFlags(const ObjectHeader* item)
{
    return item != nullptr && item->objectClass == OBJECT_SIMPLE ? reinterpret_cast<const SimpleInstance*>(item)->flags
                                                                 : 0;
}

// The body's maximum health (points x 256): its attributes' start health.
int32_t BodyMaxHealth(const PlayerRecord* player)
{
    // Example: attribute word 24 of 100 gives 25600. A body without attributes falls back to
    // HEALTH_FULL.
    const TypeAttributes* a = player->body.header.attributes;
    return a != nullptr ? static_cast<int32_t>(AttrWord(a, 24)) * 256 : HEALTH_FULL;
}

// The flash, the notice, the sound at the player and the speech of a pickup.
void Feedback(PlayerRecord* player, const char* text, int32_t sound, int32_t speech)
{
    // Every pickup flashes the view, even when it has no text, sound or speech.
    ViewStartFlash(player->view, 128, 50, 50, 75, 0, 0, 2);
    if (text != nullptr && text[0] != '\0') ViewShowMessage(&g_Views, player->view, text);
    // A sound of 0 or less plays nothing. The same holds for speech, so the split-screen rows' -1
    // and the 0 rows stay silent.
    if (sound > 0) SoundPlayAt(sound, player->body.header.position[0], player->body.header.position[1], player->body.header.position[2], nullptr, -1);
    if (speech > 0) SpeechPlay(speech);
}

// withText false drops only the notice. The sound and speech still play.
void RowFeedback(PlayerRecord* player, const PickupEntry* row, bool withText)
{
    Feedback(player, withText ? row->text : nullptr, row->sound, row->speech);
}

// Weapon pickups leave item unused; everything comes from the row.
int32_t PickupWeapon(PlayerRecord* player, const PickupEntry* row, ObjectHeader* /*item*/)
{
    if (g_PickupSilent != 0) return 1;
    const int32_t weapon = row->values[0];
    const int32_t type = row->values[1];
    const int32_t amount = row->values[2];
    bool added = false;
    // In single player only, a weapon the player already owns hands out its ammo first. If
    // PlayerAddAmmo refuses, the pickup is refused unless a split-screen player has chosen it.
    if (type >= 0 && g_NetSessionOpen == 0 && player->owned[weapon] != 0) {
        if (PlayerAddAmmo(player, type, amount) != 0) {
            added = true;
        } else {
            const bool chosen = SplitScreen() && player->control != nullptr && player->control->chosen != 0;
            if (!chosen) return 0;
        }
    }
    const WeaponRecord* record = g_Weapons[weapon];
    // A split-screen row refuses outside split-screen mode, and an ordinary row refuses inside it.
    if (((record->flags & WEAPON_SPLIT_SCREEN) != 0) != SplitScreen()) return 0;
    const bool isNew = player->owned[weapon] == 0;
    player->owned[weapon] = 1;
    bool notice = true;
    const bool inLiquid = (player->body.ai.Flags & AI_IN_LIQUID) != 0;
    const bool usable = (record->flags & (inLiquid ? WEAPON_UNDER_WATER : WEAPON_ON_LAND)) != 0;
    // Example: taking the pistol (weapon 4) while holding the bow (2) considers a switch, but only
    // if the pistol works in the player's current medium, land or liquid.
    if (weapon > player->currentWeapon && usable) {
        // A new weapon is switched to while the AUTOSWITCH console variable is on.
        if (!SplitScreen() && isNew && g_AutoSwitch != 0) player->pendingWeapon = static_cast<int16_t>(weapon);
        // The weapon change shows its own name.
        if (player->pendingWeapon == weapon) notice = false;
    }
    RowFeedback(player, row, notice);
    if (!added && type >= 0) PlayerAddAmmo(player, type, amount);
    return 1;
}

int32_t PickupAmmo(PlayerRecord* player, const PickupEntry* row, ObjectHeader* /*item*/)
{
    const int32_t type = row->values[0];
    // Refuses rows without an ammo type. When PlayerAddAmmo returns 0, the item also stays
    // untaken.
    if (type < 0) return 0;
    if (PlayerAddAmmo(player, type, row->values[1]) == 0) return 0;
    if (g_PickupSilent == 0) RowFeedback(player, row, true);
    return 1;
}

int32_t PickupHealth(PlayerRecord* player, const PickupEntry* row, ObjectHeader* /*item*/)
{
    const int32_t rowLimit = row->values[1];
    // Example: the "10 health" row has a limit of 100, so the limit is 25600 outside network
    // games.
    int32_t limit = rowLimit * 256;
    // Network games measure against the body: its maximum, and twice that for the ultra limit.
    if (g_NetSessionOpen != 0) limit = rowLimit == 100 ? BodyMaxHealth(player) : 2 * BodyMaxHealth(player);
    // The limit check runs before the silent check, so a deferred pickup is still refused at the
    // limit.
    if (player->health >= limit) return 0;
    if (g_PickupSilent != 0) return 1;
    const int32_t before = player->health;
    // Example: health 20000 plus 10×256 gives 22560, which is under 25600 and kept.
    player->health += row->values[0] * 256;
    // In network games full health adds HEALTH_FULL on top of its 100 points. The clamp below
    // still caps the result at the limit.
    if (g_NetSessionOpen != 0 && row->itemId == 1703) player->health += HEALTH_FULL;
    // Split screen clamps every row, ultra health included, to the body's maximum and copies the
    // result to the body's AI.
    if (SplitScreen()) {
        player->health = std::min(player->health, BodyMaxHealth(player));
        player->body.ai.Health = player->health;
    } else {
        player->health = std::min(player->health, limit);
        // Only network games mirror the value into the body's AI health.
        if (g_NetSessionOpen != 0) player->body.ai.Health = player->health;
    }
    PlayersReport("Player %u: health %d -> %d, \"%s\"", PlayerIndex(&g_Players, player), before / 256,
                  player->health / 256, row->text);
    RowFeedback(player, row, true);
    return 1;
}

int32_t PickupLifeForce(PlayerRecord* player, const PickupEntry* row, ObjectHeader* /*item*/)
{
    if (g_PickupSilent != 0) return 1;
    // Example: 95 plus 10 gives 105, which becomes 5 and one extra life. With 9 lives, the 100 is
    // still spent and no life is given.
    player->lifeForce = static_cast<int16_t>(player->lifeForce + row->values[0]);
    if (player->lifeForce >= 100) {
        player->lifeForce = static_cast<int16_t>(player->lifeForce - 100);
        if (player->lives < MAX_LIVES_FROM_LIFE_FORCE) {
            player->lives += 1;
            SoundPlay(SOUND_EXTRA_LIFE);
        }
    }
    RowFeedback(player, row, true);
    return 1;
}

int32_t PickupPowerUp(PlayerRecord* player, const PickupEntry* row, ObjectHeader* item)
{
    if (g_PickupSilent != 0) return 1;
    const int32_t id = row->itemId;
    switch (id) {
    case 1800:
        player->invulnerable = POWER_UP_TICKS;
        break;
    case 1801:
        player->planeWalkerTimer = POWER_UP_TICKS;
        break;
    case 1802:
    case 1803:
        if (item != nullptr && item->attributes != nullptr)
            player->flashlightEnergy += static_cast<int32_t>(AttrWord(item->attributes, 24));
        break;
    case FLAG_RED:
    case FLAG_BLUE:
        // Touching one's own flag hands it to CtfReturnOwnFlag and answers 0, so PickupTouch
        // leaves the flag untaken. The dispatcher then goes on to the inventory check.
        if (id == player->ownTeamFlagType) {
            CtfReturnOwnFlag(player, item);
            return 0;
        }
        // Any flag that is not the player's own team flag is taken. The player then carries it,
        // and the pointer is kept in carriedFlag.
        CtfTakeFlag(player, item, id);
        player->carriedFlag = item;
        MessageLogPrint(id == FLAG_RED ? "YOU ARE CARRYING THE RED FLAG" : "YOU ARE CARRYING THE BLUE FLAG");
        break;
    default:
        // The feathers, the nuke part and the other power-ups without a case go into the
        // inventory.
        PlayerGiveItem(player, id);
        break;
    }
    RowFeedback(player, row, true);
    return 1;
}

// The notice, sound and speech of an inventory item.
struct ItemNotice {
    const char* text;
    int32_t sound;
    int32_t speech;
};

// Maps inventory ids to their notice; an id outside every range gets no text and only the pickup
// sound.
ItemNotice NoticeOf(int32_t id)
{
    static const char* const LEVEL_KEYS[] = {"level 1 key", "level 2 key", "level 3 key",
                                             "level 4 key", "level 5 key", "level 6 key"};
    static const char* const VORGATH_KEYS[] = {"vorgath key 1", "vorgath key 2", "vorgath key 3",
                                               "vorgath key 4", "vorgath key 5", "vorgath key 6"};
    if (id >= 4000 && id <= 4031) {
        if (id == 4020) return {"cave door key", SOUND_PICKUP, 0};
        if (id == 4025) return {"graveyard key", SOUND_PICKUP, 0};
        if (id == 4030) return {"gate key", SOUND_PICKUP, 0};
        return {"key", SOUND_PICKUP, 0};
    }
    if (id >= 4100 && id <= 4131) return {"satchel charge", SOUND_PICKUP, 0};
    if (id >= 4200 && id <= 4227) return {"power cell", SOUND_PICKUP, 0};
    if (id == 4229) return {"red laser cell", SOUND_PICKUP, 0};
    if (id == 4230) return {"blue laser cell", SOUND_PICKUP, 0};
    if (id == 4231) return {"ion capacitor", SOUND_PICKUP, 381};
    // Only multiples of ten from 4300 to 4350 match. Example: 4320 selects index 2, "level 3 key".
    if (id >= 4300 && id <= 4350 && id % 10 == 0) return {LEVEL_KEYS[(id - 4300) / 10], SOUND_PICKUP, 0};
    // Example: 4363 selects "vorgath key 4", with the special sound and speech.
    if (id >= 4360 && id <= 4365) return {VORGATH_KEYS[id - 4360], SOUND_SPECIAL, 384};
    return {nullptr, SOUND_PICKUP, 0};
}

int32_t GiveInventoryItem(PlayerRecord* player, int32_t id)
{
    if (g_PickupSilent != 0) return 1;
    PlayerGiveItem(player, id);
    if (id == ITEM_LEVEL_6_KEY) {
        const int32_t world = LevelWorldNumber(g_CurrentLevelId);
        // The level's world number must fall in 1..WORLD_COUNT. The per-world count stops at 255.
        if (world >= 1 && world <= WORLD_COUNT && player->levelKeys[world - 1] < 255) player->levelKeys[world - 1] += 1;
    }
    const ItemNotice notice = NoticeOf(id);
    Feedback(player, notice.text, notice.sound, notice.speech);
    return 1;
}

} // namespace

// Reads the live ammo table, so network amounts and texts show once AmmoPickupsForNetwork has run.
const PickupEntry* PickupAmmoRow(int32_t id)
{
    return FindRow(TABLES[1], id);
}

// Only ORs bits in, so the caller must clear flags first. Life force and non-flag power-ups set no
// bit.
void PickupKindBits(uint32_t* flags, int32_t id)
{
    if (FindRow(TABLES[0], id) != nullptr) *flags |= PICKUP_KIND_WEAPON;
    if (FindRow(TABLES[1], id) != nullptr) *flags |= PICKUP_KIND_AMMO;
    if (FindRow(TABLES[2], id) != nullptr) *flags |= PICKUP_KIND_HEALTH;
    if (id == FLAG_RED || id == FLAG_BLUE) *flags |= PICKUP_KIND_FLAG;
}

uint32_t IsWeaponPickupBit(uint32_t word)
{
    return word & PICKUP_KIND_WEAPON;
}

uint32_t IsHealthPickupBit(uint32_t word)
{
    return word & PICKUP_KIND_HEALTH;
}

// Searches the tables in TABLES order. A row whose handler refuses lets the search go on; because
// ids are unique, that leaves only the inventory check. 0 means nothing took the item.
int32_t PickupDispatch(PlayerRecord* player, ObjectHeader* item, int32_t id)
{
    for (const PickupTable& table : TABLES) {
        const PickupEntry* row = FindRow(table, id);
        if (row == nullptr) continue;
        const int32_t answer = row->handler(player, row, item);
        if (answer != 0) return answer;
    }
    if (IsInventoryItem(player, id) == 0) return 0;
    return GiveInventoryItem(player, id);
}

// Outside network games any player actor may take any item. The checks below apply only to network
// games.
int32_t PickupCanTake(const ObjectHeader* item, const ObjectHeader* taker)
{
    if (taker == nullptr || taker->objectClass != OBJECT_ACTOR) return 0;
    const ActorRecord* actor = reinterpret_cast<const ActorRecord*>(taker);
    if ((actor->flags & ACTOR_PLAYER) == 0) return 0;
    if (g_NetSessionOpen == 0) return 1;
    const PlayerRecord* p = static_cast<const PlayerRecord*>(actor->ai.Owner);
    if (p == nullptr || item == nullptr) return 0;
    // Only a living local player may take items, and only while the connection holds.
    if (PlayerIsRemote(p) != 0 || g_NetConnectionBroken != 0 || p->health <= 0) return 0;
    if (ItemFlags(item) & ITEM_TAKEN) return 0;
    const int32_t id = ObjectTypeId(item);
    if (id == p->ownTeamFlagType && CtfFlagAtBase(p, item) != 0) return 0;
    uint32_t kind = 0;
    PickupKindBits(&kind, id);
    // The 2 health and ultra health rows stay takeable at full health, since their limit is twice
    // the body's maximum.
    if (IsHealthPickupBit(kind) && id != 1701 && id != 1704 && p->health >= BodyMaxHealth(p)) return 0;
    // While NetWeaponsRemain is on, a weapon the player already owns is left for others.
    if (IsWeaponPickupBit(kind) && NetWeaponsRemain() != 0) {
        const PickupEntry* row = FindRow(TABLES[0], id);
        if (row != nullptr && p->owned[row->values[0]] != 0) return 0;
    }
    return 1;
}

namespace {

// The player's index among the manager's records; 0 for a record outside them.
uint32_t ManagedIndex(const PlayerRecord* player)
{
    // Example: a record two sizeof(PlayerRecord) past the first gives 2. A pointer outside the
    // array gives 0, the same as the first player.
    const auto at = reinterpret_cast<uintptr_t>(player);
    const auto first = reinterpret_cast<uintptr_t>(g_Players.players);
    if (first == 0 || at < first) return 0;
    const uintptr_t index = (at - first) / sizeof(PlayerRecord);
    return index < static_cast<uintptr_t>(g_Players.count) ? static_cast<uint32_t>(index) : 0;
}

} // namespace

void PickupTouch(PlayerRecord* player, ObjectHeader* item)
{
    if (item == nullptr) return;
    // Cleared on entry, so a value left by another caller cannot silence this touch.
    g_PickupSilent = 0;
    const uint16_t flags = ItemFlags(item);
    const bool networkObject = (flags & ITEM_NETWORK_OBJECT) != 0;
    if (networkObject) {
        // Network objects skip the ITEM_TAKEN test. Only the world's availability decides for
        // them.
        if (NetWorldObjectAvailable(item) == 0) return;
        if (g_NetSessionOpen != 0 && NetPickupDefer(player, item) != 0) g_PickupSilent = 1;
    } else if (flags & ITEM_TAKEN) {
        return;
    }
    const int32_t id = ObjectTypeId(item);
    const int32_t taken = PickupDispatch(player, item, id);
    // A deferred flag pickup makes the flag available again. A deferred pickup that was refused
    // also drops the newest deferred pickup.
    if (g_PickupSilent != 0) {
        if (id == FLAG_RED || id == FLAG_BLUE) CtfFlagAvailable(item);
        if (taken == 0) NetPickupDropNewest();
        g_PickupSilent = 0;
    }
    if (taken == 0) return;
    // Only inventory ids are reported, with their inventory byte after the pickup.
    if (id >= ITEM_FIRST && id < ITEM_FIRST + ITEM_COUNT)
        PlayersReport("Player %u: takes item %d (inventory byte 0x%02x)", ManagedIndex(player), id,
                      static_cast<unsigned>(player->items[id - ITEM_FIRST]));
    if (item->objectClass == OBJECT_SIMPLE) reinterpret_cast<SimpleInstance*>(item)->flags |= ITEM_TAKEN;
    // The network world records the take, and the level bit and region events below are skipped.
    if (networkObject) {
        NetWorldObjectTaken(item);
        return;
    }
    // A level-placed item stays taken in the level; pooled instances have no persistent bit.
    if (item->objectClass == OBJECT_SIMPLE) {
        const SimpleInstance* s = reinterpret_cast<const SimpleInstance*>(item);
        if ((s->poolFlags & SIMPLE_IN_USE) == 0) SetGridObjectBit(&g_WorldState, s->persistentIndex, 1);
    }
    // Fires after each accepted touch of an item that is not a network object.
    FireRegionEvents(player->body.header.region, 1024, &player->body.header);
}

// Changes the live ammo table for network games. Amounts are assigned rather than added, so a
// repeated call gives the same rows.
void AmmoPickupsForNetwork()
{
    struct Change {
        int16_t id;
        int16_t amount;
        const char* text;   // null keeps the text
    };
    static const Change CHANGES[] = {
        {2203, 5, nullptr},
        {2401, 10, "10 shock darts (pak)"},
        {2500, 25, "25 pistol bullets (clip)"},
        {2502, 20, "box of 20 shotgun shells"},
        {2503, 3, nullptr},
        {2601, 50, "50 plasma rounds (pak)"},
        {2701, 5, "5 bores"},
        {2704, 10, "10 grenades (box)"},
        {2705, 5, "5 scorpion missiles"},
        {2800, 10, "10 spears"},
        {2801, 10, "10 torpedos"},
        {3010, 60, nullptr},
        {3011, 1, "1 nuke"},
    };
    for (const Change& c : CHANGES) {
        for (PickupEntry& row : s_AmmoPickups) {
            if (row.itemId != c.id) continue;
            // Example: 2601 drops from 150 to 50 rounds and gets the "50 plasma rounds (pak)"
            // text.
            row.values[1] = c.amount;
            if (c.text != nullptr) row.text = c.text;
        }
    }
}

// Resets both live tables, which undoes the network ammo changes and every WeaponPickupSetAmount.
void AmmoPickupsRestore()
{
    s_AmmoPickups = AMMO_PICKUP_ORIGINALS;
    s_WeaponPickups = WEAPON_PICKUP_ORIGINALS;
}

// Sets the amount of each row with that weapon. The scan stops at the first row whose weapon is
// WEAPON_FIRST_SPLIT_SCREEN, so that row and every row after it keep their amounts.
void WeaponPickupSetAmount(int32_t weapon, int16_t amount)
{
    for (PickupEntry& row : s_WeaponPickups) {
        if (row.values[0] == WEAPON_FIRST_SPLIT_SCREEN) break;
        if (row.values[0] == weapon) row.values[2] = amount;
    }
}

// Returns a row from the live weapon table, so amounts set by WeaponPickupSetAmount are included.
const PickupEntry* PickupWeaponRow(int32_t id)
{
    for (const PickupEntry& row : s_WeaponPickups) {
        if (row.itemId == id) return &row;
    }
    return nullptr;
}

int32_t PickupSpentProjectile(PlayerRecord* player, const SpentProjectilePickup* row)
{
    // An ammo type of -1 means nothing to pick up. A refused PlayerAddAmmo also answers 0, which
    // leaves the projectile in place.
    if (row == nullptr || row->ammoType == -1) return 0;
    if (PlayerAddAmmo(player, row->ammoType, row->amount) == 0) return 0;
    // Spent projectiles never play speech. A silent pickup still adds the ammo.
    if (g_PickupSilent == 0) Feedback(player, row->text, row->sound, 0);
    return 1;
}
