// objectclasses.h -- the object classes of the actors folder: the class routines of each, and
// what the world, the level events and the network world ask of the world object classes.
#pragma once

#include <cstdint>

struct ActorAI;
struct ActorRecord;
struct LevelEvent;
struct ObjectClassOps;
struct ObjectHeader;

// ---- Object classes ---------------------------------------------------------------------------
// The class routines of every object class.
extern const ObjectClassOps g_CreatureClass;
extern const ObjectClassOps g_PlatformClass;
extern const ObjectClassOps g_GeneratorClass;
extern const ObjectClassOps g_TurretClass;
extern const ObjectClassOps g_ThrowableClass;
extern const ObjectClassOps g_DeviceClass;
extern const ObjectClassOps g_DestructibleClass;
extern const ObjectClassOps g_PropClass;
extern const ObjectClassOps g_SwitchClass;

// ---- World object classes -------------------------------------------------------------------
// Switches (class 10), two-state devices (6), destructibles (7), generators (3), animated props
// (9), moving platforms (2) and turrets (4). Each class's init and start are in g_ObjectClasses;
// its level-event reactions in the world's reaction table.

// The required-item gate: 1 when the activator may operate the object, 0 refused (the refusal
// message shown for 4 s, keyed by the object).
int32_t ObjectCheckRequiredItem(ActorRecord* object, ObjectHeader* activator);
// Raised before a touch sets a device's or a switch's state: the switch then sends its new
// state to the peers.
void DeviceRaiseTouchActivation(ActorRecord* device);
// Sets the re-arm timer (ticks): a non-zero value not above the running timer changes nothing;
// with no timer running the time in state restarts.
void DeviceSetRearmTimer(ActorRecord* device, float ticks);
// -1 outside state 0, 0 with no timer, else the milliseconds left (at least 1).
int32_t DeviceRearmTicks(ActorRecord* device);
// The animation key a prop plays (0 for an object that is not a prop).
int32_t PropCurrentAnim(const ActorRecord* actor);
// Whether a weapon pickup type may be produced under the settings' weapon switches.
int32_t PickupWeaponAllowed(int32_t typeId);
// The arena totem's set-up: the objective starts and every generator is switched on.
void TotemInit(ActorRecord* object, ActorAI* ai);
// What a turret aims for: 1 when the target is inside the fire window.
int32_t TurretAim(ActorRecord* object, ActorAI* ai);
// Moves the turret along its rail by a rail mode (1 sweep, 2 follow the target, other keep).
void TurretRail(ActorRecord* object, ActorAI* ai, int32_t mode, ObjectHeader* target);
// Places a platform at its travel position (MoveBase, yaw, offsets; a lift's group floor).
void PlatformPlace(ActorRecord* object, ActorAI* ai);
// Plays a key on a prop from its start.
void PropPlayAnim(ActorRecord* object, ActorAI* ai, int32_t key);

// The level-event reactions of the world object classes.
void DestructibleReactBreak(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void GeneratorReactEnable(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void GeneratorReactDisable(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PropReactPlay(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PropReactHide(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PropReactShow(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PropReactSkin(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactGo(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactGoBack(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactPark(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactRun(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactShow(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactRequestGo(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactRequestBack(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void PlatformReactHide(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void TurretReactWake(ActorRecord* target, ActorAI* ai, LevelEvent* event);
void TurretReactShow(ActorRecord* target, ActorAI* ai, LevelEvent* event);
