// generators.cpp -- timed generators (class 3): after a random wait they produce an object of a
// type, a particle effect or a random item the player needs, bounded by a number alive at once
// and a total count.
#include "actors/actorlog.h"
#include "actors/worldobjects.h"
#include "base/lists.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/weapons.h"

namespace {

// Byte offsets into the generator's type attribute record, read with AttrByte, AttrWord, AttrShort
// and AttrFloat.
constexpr int32_t G_FLAGS = 20;
constexpr int32_t G_KIND = 24;
constexpr int32_t G_COUNT = 28;
constexpr int32_t G_MOST_ALIVE = 30;
constexpr int32_t G_WAIT_MIN = 32;
constexpr int32_t G_WAIT_MAX = 36;
constexpr int32_t G_TYPE_INDEX = 40;
constexpr int32_t G_ATTRIBUTES = 42;
constexpr int32_t G_EFFECT = 56;
// Bits of the flags byte at G_FLAGS.
constexpr uint8_t G_UNLIMITED = 0x1;
constexpr uint8_t G_HOLD_WHILE_SEEN = 0x2;
constexpr uint8_t G_INVISIBLE = 0x8;
constexpr uint8_t G_ONE_PLAYER_SPLIT_ONLY = 0x10;
constexpr uint8_t G_AMMO = 0x20;
constexpr uint8_t G_HEALTH = 0x40;
constexpr uint8_t G_BONUS = 0x80;
// Values of the kind word at G_KIND, chosen in GeneratorEnterProduce.
constexpr int32_t KIND_OBJECT = 0;
constexpr int32_t KIND_EFFECT = 1;
constexpr int32_t KIND_RANDOM_ITEM = 2;

constexpr int32_t TYPE_INVISIBLE_GENERATOR = 1604;
constexpr int32_t TYPE_RED_FLAG_BASE = 1804;
constexpr int32_t TYPE_BLUE_FLAG_BASE = 1805;
// The first wait after loading is drawn between these two instead of the record's wait range.
constexpr float FIRST_WAIT_MIN = 45.0f;
constexpr float FIRST_WAIT_MAX = 60.0f;
// In a network session this overwrites the wait that the state-0 entry drew in GeneratorPostLoad.
constexpr float NETWORK_FIRST_WAIT = 1000000.0f;
constexpr int32_t APPEAR_EFFECT = 285;
constexpr uint32_t ITEM_LINKED = 0x2000;
// Every kind that yields a pick gets the same weight, so the final choice is even among those
// kinds.
constexpr int32_t FINAL_WEIGHT = 100;

// {item type id, weight} rows ended by -1.
constexpr int16_t kAmmoRows[] = {2201, 100, 2203, 100, 2301, 100, 2401, 100, 2500, 100, 2504, 50, 2501, 100,
                                 2502, 50,  2503, 100, 2601, 100, 2700, 100, 2701, 100, 2702, 100, 2703, 100,
                                 2704, 50,  2705, 100, 3000, 100, 3001, 100, 3002, 100, 3010, 100, 3011, 10, -1, 0};
constexpr int16_t kSplitAmmoRows[] = {3020, 1000, 3021, 1000, 3022, 1000, 3023, 1000, 3024, 1000,
                                      3025, 1000, 3026, 1000, 3027, 1000, -1,   0};
constexpr int16_t kHealthRows[] = {1701, 1000, 1702, 500, 1703, 10, -1, 0};
constexpr int16_t kArenaHealthRows[] = {1702, 500, 1703, 10, -1, 0};
constexpr int16_t kSplitHealthRows[] = {1720, 1000, 1721, 500, 1722, 10, -1, 0};
constexpr int16_t kBonusRows[] = {2001, 1000, 2003, 900, 2002, 800, 2004, 700, 2005, 600, 2006, 500, 2007, 400,
                                  2008, 300,  2009, 200, 2010, 100, 2011, 90,  2012, 80,  2013, 70,  2014, 60,
                                  2015, 50,   2016, 40,  2017, 30,  2100, 20,  2101, 10,  2110, 9,   2111, 5,
                                  2112, 1,    -1,   0};
constexpr int16_t kSplitWeaponRows[] = {1515, 1000, 1516, 1000, 1517, 1000, 1518, 1000, 1519, 1000,
                                        1520, 1000, 1521, 1000, 1523, 1000, -1,   0};

// The weapon pickups the settings' weapon switches govern: both type ids and the switch byte
// (counted from the switches' first byte, settings byte 48).
struct WeaponSwitchRow {
    // The two type ids share one switch. Index is the offset of its byte within the weapon
    // switches.
    int16_t pickup;
    int16_t other;
    int32_t index;
};
constexpr WeaponSwitchRow kWeaponSwitches[] = {
    {1515, 2114, 1}, {1516, 2115, 2}, {1517, 2116, 3}, {1518, 2117, 4},
    {1519, 2118, 5}, {1520, 2119, 6}, {1521, 2120, 7}, {1523, 2122, 9},
};

GeneratorArea* Area(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Generator, &ClassArea::generator);
}

uint8_t Flags(const ActorRecord* object)
{
    return AttrByte(object->header.attributes, G_FLAGS);
}

uint32_t PickupKind(int32_t typeId)
{
    uint32_t bits = 0;
    PickupKindBits(&bits, typeId);
    return bits;
}

// Picks from the rows those that pass the filter (null: all); -1 when none passes.
template <typename Filter>
int32_t PickFiltered(const int16_t* rows, Filter pass)
{
    WeightedTable table;
    ClearWeightedTable(&table);
    // The walk stops at the first id of -1, and that row's weight is never read.
    for (const int16_t* r = rows; r[0] != -1; r += 2) {
        if (pass(r[0])) AddWeightedEntry(&table, r[0], r[1]);
    }
    return PickFromWeightedTable(&table);
}

// The random item of kind 2, or -1 when nothing fits.
int32_t PickRandomItem(uint8_t flags)
{
    // A -1 slot is a kind the flags did not ask for, or one whose table had nothing to give.
    int32_t picks[3] = {-1, -1, -1};
    // Split screen uses fixed tables with no check of any player; only weapons are filtered, by
    // the weapon switches.
    if (SplitScreen()) {
        if (flags & G_AMMO) picks[0] = PickWeightedId(kSplitAmmoRows);
        if (flags & G_HEALTH) picks[1] = PickWeightedId(kSplitHealthRows);
        if (flags & G_BONUS) picks[2] = PickFiltered(kSplitWeaponRows, PickupWeaponAllowed);
    } else {
        const PlayerRecord* player = PlayersFirst(&g_Players);
        // Outside split screen, without a first player there is no one to check against, so
        // nothing is produced.
        if (!player) return -1;
        if (flags & G_AMMO) picks[0] = PickFiltered(kAmmoRows, [&](int32_t id) { return PlayerCanTakeAmmo(player, id) != 0; });
        // The health filter ignores the id: the whole table is kept when the first player's health
        // is below full, and nothing otherwise.
        if (flags & G_HEALTH)
            picks[1] = PickFiltered(g_ArenaLevel ? kArenaHealthRows : kHealthRows,
                                    [&](int32_t) { return PlayerHealthBelowFull(player) != 0; });
        if (flags & G_BONUS) picks[2] = PickWeightedId(kBonusRows);
    }
    WeightedTable final;
    ClearWeightedTable(&final);
    // Example: ammo and bonus flags set, but no ammo the player can take. Only the bonus pick
    // enters, so it is chosen for certain. With no picks at all the result is -1.
    for (const int32_t pick : picks) {
        if (pick != -1) AddWeightedEntry(&final, pick, FINAL_WEIGHT);
    }
    return PickFromWeightedTable(&final);
}

void GeneratorSpawnItem(ActorRecord* object, ActorAI* ai, int32_t typeId)
{
    GeneratorArea* g = Area(ai);
    // The item gets the generator's position, velocity and region, and the counter the wait state
    // compares with G_MOST_ALIVE.
    SimpleInstance* item = SpawnSimpleInstance(&g_WorldState.simples, &g->OwnerCounter, typeId, object->velocity,
                                               object->header.position, object->header.region, 0.0f);
    // A failed spawn leaves the product count untouched.
    if (!item) return;
    g->ProductsLeft -= 1;
    ActorLogProduce(object, typeId);
    // Networked, the item is linked to the generator's world object. Its flags gain the pickup
    // kind bits and the linked bit, cut to 16 bits.
    if (g_NetSessionOpen && g->Entry) {
        WorldObjectSetLinked(g->Entry, &item->header);
        uint32_t flags = item->flags;
        PickupKindBits(&flags, typeId);
        item->flags = static_cast<uint16_t>(flags | ITEM_LINKED);
        // A flag base item takes the generator out of play and replaces the flag object of its
        // team (0 red, 1 blue).
        if (typeId == TYPE_RED_FLAG_BASE || typeId == TYPE_BLUE_FLAG_BASE) {
            object->flags &= ~ACTOR_IN_PLAY;
            CtfReplaceFlagObject(&item->header, CtfFlagObject(typeId == TYPE_RED_FLAG_BASE ? 0 : 1));
        }
    }
    // The appear effect is skipped while the world is not running or the network hold-off is
    // counting.
    if (WorldRunning() && g_NetWorldStateHoldOff == 0.0f)
        SpawnEffectAtObject(&item->header, APPEAR_EFFECT, item->header.position[0], item->header.position[1],
                            item->header.position[2], 0);
}

// A product index outside its table: reported once per generator.
void ReportBadProduct(ActorRecord* object, GeneratorArea* g, const char* table, int32_t index)
{
    // Reported stays set, so later bad indices from this generator go unreported.
    if (g->Reported) return;
    g->Reported = 1;
    WorldReport("Generator type %d: product %s %d out of range; it produces nothing", object->typeId, table, index);
}

// The type id of the product the record names by its type index (-1 none or unknown).
int32_t ProductTypeId(const TypeAttributes* a)
{
    return TypeIdByIndex(&g_WorldState, AttrShort(a, G_TYPE_INDEX));
}

void ProduceObject(ActorRecord* object, ActorAI* ai)
{
    GeneratorArea* g = Area(ai);
    const TypeAttributes* a = object->header.attributes;
    const int32_t typeIndex = AttrShort(a, G_TYPE_INDEX);
    const int32_t typeId = ProductTypeId(a);
    // Nothing is produced and no count is used, so each produce cycle tries again without a second
    // report.
    if (typeId == -1) {
        ReportBadProduct(object, g, "type index", typeIndex);
        return;
    }
    const int32_t index = AttrShort(a, G_ATTRIBUTES);
    TypeAttributes* product = TypeAttributesAt(&g_WorldState, index);
    if (!product) {
        ReportBadProduct(object, g, "attributes", index);
        return;
    }
    const int32_t c = product->objectClass;
    // Simple objects take the item path and so are counted and linked like random items. Weapon
    // pickups switched off are skipped.
    if (c == CLASS_SIMPLE) {
        if (PickupWeaponAllowed(typeId)) GeneratorSpawnItem(object, ai, typeId);
        return;
    }
    // Other classes produce nothing and use no count.
    if (c < CLASS_CREATURE || c > CLASS_SWITCH) return;
    SpawnArgs args;
    args.typeIndex = typeIndex;
    args.typeId = typeId;
    args.attributes = product;
    args.region = object->header.region;
    for (int32_t i = 0; i < 3; ++i) {
        args.position[i] = object->header.position[i];
        args.velocity[i] = object->velocity[i];
    }
    // Spawning below the floor is raised onto it: a generator at y 10 over a floor at 32 spawns at
    // 32.
    if (object->header.region) {
        const float floor = RegionFloorHeight(object->header.region, args.position[0], args.position[2]);
        if (floor > args.position[1]) args.position[1] = floor;
    }
    args.yaw = object->yaw;
    args.ownerCounter = &g->OwnerCounter;
    // Count and log only when the spawn succeeded.
    if (ActorSpawn(&g_WorldState.actorPool, args)) {
        g->ProductsLeft -= 1;
        ActorLogProduce(object, typeId);
    }
}

void GeneratorEnterWait(ActorRecord* object, ActorAI* ai)
{
    GeneratorArea* g = Area(ai);
    const TypeAttributes* a = object->header.attributes;
    g->WaitTimer = RandomFloatRange(AttrFloat(a, G_WAIT_MIN), AttrFloat(a, G_WAIT_MAX));
    if (g_NetSessionOpen) {
        // Fewer players wait longer: five times the wait alone, the drawn wait from 16 on.
        const float factor = (100.0f - 5.0f * static_cast<float>(g_NetRemotePlayerCount)) * 0.01f * 5.0f;
        g->WaitTimer *= factor > 1.0f ? factor : 1.0f;
    }
    // In games where weapons remain, a weapon pickup product waits no time at all.
    if ((g_NetGameFlags & NET_FLAG_WEAPONS_REMAIN) && IsWeaponPickupBit(PickupKind(ProductTypeId(a))))
        g->WaitTimer = 0.0f;
}

void GeneratorUpdateWait(ActorRecord* object, ActorAI* ai)
{
    GeneratorArea* g = Area(ai);
    const TypeAttributes* a = object->header.attributes;
    // An object kind with either index at -1 has nothing to make, so its wait is held at zero like
    // a full one.
    const bool nothing = AttrWord(a, G_KIND) == KIND_OBJECT &&
                         (AttrShort(a, G_TYPE_INDEX) == -1 || AttrShort(a, G_ATTRIBUTES) == -1);
    // At or above the limit: a counter past it would otherwise produce without bound.
    if (nothing || g->OwnerCounter >= AttrShort(a, G_MOST_ALIVE)) {
        // Held at zero, the wait starts counting only once there is room again.
        ai->TimeInState = 0.0f;
        return;
    }
    // Reached only below the limit: a still-linked item has its wait sent to the world object in
    // milliseconds, is unlinked, and the wait restarts.
    if (g_NetSessionOpen && WorldObjectGetLinked(g->Entry)) {
        WorldObjectSetState(g->Entry, static_cast<int32_t>(static_cast<double>(g->WaitTimer) * TICKS_TO_MILLISECONDS));
        WorldObjectSetLinked(g->Entry, nullptr);
        ai->TimeInState = 0.0f;
    }
    // A limited generator with no products left stays in the wait state for good.
    if (!(Flags(object) & G_UNLIMITED) && g->ProductsLeft <= 0) return;
    // While ACTOR_POSED is set on a hold flagged generator its wait restarts. Otherwise state 1
    // (produce) follows once the drawn wait has passed.
    if ((Flags(object) & G_HOLD_WHILE_SEEN) && (object->flags & ACTOR_POSED)) ai->TimeInState = 0.0f;
    else if (ai->TimeInState >= g->WaitTimer) ActorSetState(object, ai, 1);
}

void GeneratorEnterProduce(ActorRecord* object, ActorAI* ai)
{
    const TypeAttributes* a = object->header.attributes;
    // An unknown kind produces nothing yet still passes through the produce state and back.
    switch (static_cast<int32_t>(AttrWord(a, G_KIND))) {
    case KIND_OBJECT: ProduceObject(object, ai); break;
    case KIND_EFFECT: {
        GeneratorArea* g = Area(ai);
        const float* p = object->header.position;
        const int32_t made = ParticleSpawnEffect(g_ParticleSystem, {.source = &object->header,
                                                                    .owner = &object->header,
                                                                    .ownerCounter = &g->OwnerCounter,
                                                                    .effectId = AttrShort(a, G_EFFECT),
                                                                    .position = {p[0], p[1], p[2]},
                                                                    .region = object->header.region,
                                                                    .orientationArgument = 0});
        // The count drops by however many the effect made, which may be zero or more than one.
        g->ProductsLeft -= made;
        break;
    }
    case KIND_RANDOM_ITEM: {
        // No fitting item leaves the count untouched.
        const int32_t item = PickRandomItem(Flags(object));
        if (item != -1) GeneratorSpawnItem(object, ai, item);
        break;
    }
    default: break;
    }
}

void GeneratorUpdateProduce(ActorRecord* object, ActorAI* ai)
{
    // Back to the wait state once the produce row has looped, where GeneratorEnterWait draws a new
    // wait.
    if (ai->LoopCount > 0) ActorSetState(object, ai, 0);
}

// Row 0 is the wait state and row 1 the produce state; these are the numbers passed to
// ActorSetState throughout.
constexpr StateEntry kRows[] = {
    {0, GeneratorEnterWait, GeneratorUpdateWait, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(21200), 1.0f, 0, ROW_TURN_FIRST},
    {1, GeneratorEnterProduce, GeneratorUpdateProduce, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(21210), 1.0f, 0,
     ROW_TURN_FIRST},
    StateRowsEnd(),
};
const StateTable kTable = StateNode(nullptr, kRows);

void GeneratorTick(ActorRecord* object, ActorAI* ai)
{
    // Outside a network session a generator runs only while its persistent bit is set, which the
    // enable and disable reactions switch.
    if (!g_NetSessionOpen && !PersistentBit(object)) return;
    RunRowUpdate(object, ai);
}

void GeneratorInit(ActorRecord* object, ActorAI* ai)
{
    ai->StateChain = &kTable;
    ai->Update = GeneratorTick;
    *Area(ai) = GeneratorArea{};
    // Invisible generators lose ACTOR_ACTIVE; GeneratorPostLoad clears it again after its own
    // set-up.
    if (object->typeId == TYPE_INVISIBLE_GENERATOR || (Flags(object) & G_INVISIBLE)) object->flags &= ~ACTOR_ACTIVE;
}

void GeneratorPostLoad(ActorRecord* object, ActorAI* ai)
{
    const uint8_t flags = Flags(object);
    const bool onePlayerSplit = SplitScreen() && g_GameState.settings.localPlayerCount == 1;
    // A generator restricted to one-player split screen leaves play everywhere else and gets no
    // timers or state.
    if ((flags & G_ONE_PLAYER_SPLIT_ONLY) && !onePlayerSplit) {
        object->flags &= ~ACTOR_IN_PLAY;
        return;
    }
    GeneratorArea* g = Area(ai);
    const TypeAttributes* a = object->header.attributes;
    g->WaitTimer = RandomFloatRange(FIRST_WAIT_MIN, FIRST_WAIT_MAX);
    g->OwnerCounter = 0;
    // The product count starts from the record. G_UNLIMITED makes the wait state ignore it.
    g->ProductsLeft = AttrShort(a, G_COUNT);
    if (object->typeId == TYPE_INVISIBLE_GENERATOR || (flags & G_INVISIBLE)) object->flags &= ~ACTOR_ACTIVE;
    ActorSetState(object, ai, 0);
    // Networked object generators leave play for health products with health pickups off, in any
    // arena game, and for flag bases outside capture the flag.
    if (g_NetSessionOpen && AttrWord(a, G_KIND) == KIND_OBJECT) {
        const int32_t type = ProductTypeId(a);
        if (!(g_NetGame.pickupFlags & NET_PICKUP_HEALTH) && IsHealthPickupBit(PickupKind(type))) object->flags &= ~ACTOR_IN_PLAY;
        if (g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA) object->flags &= ~ACTOR_IN_PLAY;
        if (g_NetGameType != NET_GAME_CAPTURE_THE_FLAG && (type == TYPE_RED_FLAG_BASE || type == TYPE_BLUE_FLAG_BASE))
            object->flags &= ~ACTOR_IN_PLAY;
        g->Entry = WorldObjectRegister(&object->header, ai, CLASS_GENERATOR);
        g->WaitTimer = NETWORK_FIRST_WAIT;
    }
    if ((flags & G_ONE_PLAYER_SPLIT_ONLY) && g_GameState.settings.localPlayerCount != 1) object->flags &= ~ACTOR_IN_PLAY;
}

} // namespace

const ObjectClassOps g_GeneratorClass = {GeneratorInit, GeneratorPostLoad};

int32_t PickupWeaponAllowed(int32_t typeId)
{
    for (const WeaponSwitchRow& row : kWeaponSwitches) {
        // Types not in the switch table are always allowed; listed ones only when their switch
        // byte is exactly 1.
        if (typeId == row.pickup || typeId == row.other) return g_GameState.settings.weaponSwitches[row.index] == 1 ? 1 : 0;
    }
    return 1;
}

// The persistent bit set or cleared here is what GeneratorTick checks outside network sessions.
void GeneratorReactEnable(ActorRecord* target, ActorAI*, LevelEvent*) { SetPersistentBit(target, 1); }
void GeneratorReactDisable(ActorRecord* target, ActorAI*, LevelEvent*) { SetPersistentBit(target, 0); }
