// provisional_player.h -- what the player's creation, tick and movement ask of the HUD, the climbables, the model changes and the
// network session, standing in until those land. Each notes its call (base/standin.h) and does
// the least its callers rely on.
#pragma once

#include <cstdint>

struct ActorAI;
struct ActorRecord;
struct DamageRecord;
struct PlayerRecord;
struct ViewRecord;

// ---- HUD and drawing -------------------------------------------------------------------------
// The view's four camera words kept with the player on each level reset (zeros).
void ViewCameraWords(const ViewRecord* view, int32_t out[4]);

// ---- Models ----------------------------------------------------------------------------------
// The body model of a character's model index, and of the chosen player of frag tag.
inline constexpr int32_t CHOSEN_BODY_MODEL = 102;
int32_t PlayerCharacterModel(int32_t modelIndex);
// Gives the actor another type keeping its animation word (noted "ActorChangeType", the type;
// the actor's type id is set).
void ActorChangeTypeKeepAnim(ActorRecord* actor, int32_t typeId);
