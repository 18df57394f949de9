// collide_fuzz.cpp -- fuzz target: any bytes as a static object's stored "stat geometry". What the
// geometry expansion accepts is walked by the static-geometry pass of the mover as its collision
// lists, and so are the raw bytes taken as an expanded block: every list is walked or refused,
// and nothing outside the block is read (both are exact-size copies).
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/math.h"
#include "fuzz_support.h"
#include "render/geometry.h"
#include "world/world.h"

namespace {

struct CollideScene {
    TypeAttributes attributes{};
    StaticObject object{};
    TypeAttributes moverAttributes{};
    ActorRecord mover{};
};

// One walk of the block by a point moving through the object's space in a direction the choice
// picks, under the class that walks the static geometry.
void Walk(CollideScene& s, ByteView block, uint8_t choice)
{
    s.mover = ActorRecord{};
    s.mover.header.objectClass = OBJECT_ACTOR;
    s.mover.header.attributes = &s.moverAttributes;
    const float angle = static_cast<float>(choice) * 0.0245f;
    const float start[3] = {-300.0f * std::cos(angle), 5.0f * static_cast<float>(choice & 7), -300.0f * std::sin(angle)};
    for (int32_t i = 0; i < 3; ++i) s.mover.header.position[i] = start[i];
    MovementClass m = *MovementClassRow(26);
    if (choice & 0x40) m.flags |= MOVE_RECORD_SPECIAL;
    if (choice & 0x80) m.flags &= ~MOVE_FIRST_SURFACE_ENDS;
    CollisionResult met;
    CollisionResultReset(&met);
    MoveContext ctx{};
    ctx.object = &s.mover.header;
    ctx.movement = &m;
    ctx.result = &met;
    ctx.fraction = 1.0f;
    for (int32_t i = 0; i < 3; ++i) {
        ctx.target[i] = -start[i];
        ctx.move[i] = ctx.target[i] - start[i];
    }
    const int32_t sound = StaticCollisionListsWalk(&ctx, &s.object, block);
    FuzzCheck(sound == 0 || sound == 1);
    FuzzCheck(ctx.fraction <= 1.0f && ctx.fraction >= -0.2f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18)) return 0;
    const FuzzInput in = SplitChoice(data, size);
    WorldContextReset();
    CollisionInitClasses();
    static CollideScene s;
    s = CollideScene{};
    s.attributes.byte14 = static_cast<uint8_t>(in.choice & 3);
    s.object.header.objectClass = OBJECT_STATIC;
    s.object.header.attributes = &s.attributes;
    s.object.geometryAddress = 0x100;
    MatIdentity(s.object.matrix);

    const std::vector<uint8_t> raw = in.bytes;   // exact-size copy
    Walk(s, ByteView{raw.data(), static_cast<uint32_t>(raw.size())}, in.choice);

    const ByteView view{raw.data(), static_cast<uint32_t>(raw.size())};
    const char* fault = nullptr;
    const uint32_t measured = ExpandGeometryBytes(view, 0, 0, nullptr, 0, &fault);
    if (measured == 0) return 0;
    std::vector<uint8_t> out(measured);
    FuzzCheck(ExpandGeometryBytes(view, 0, 0, out.data(), measured, &fault) == measured);
    s.object.geometryAddress = 0x200;
    Walk(s, ByteView{out.data(), measured}, in.choice);
    Walk(s, ByteView{out.data(), measured}, static_cast<uint8_t>(in.choice ^ 0x5A));
    return 0;
}
