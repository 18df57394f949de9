// renderhooks.cpp -- the hooks' defaults: zero words and look-ups that find nothing.
#include "render/renderhooks.h"

namespace {

const uint32_t s_NoCheats = 0;
const int32_t s_Zero = 0;

int32_t Never() { return 0; }

int32_t NoTextureSet(int32_t /*n*/, uint32_t* address, uint32_t* size)
{
    *address = 0;
    *size = 0;
    return 0;
}

// Without the menu engine's metrics every character advances by one unit.
float UnitAdvance(char /*ch*/, char /*next*/, float unit, float /*special*/) { return unit; }

float UnitWidth(const char* text, float unit, float /*special*/)
{
    float width = 0.0f;
    for (; text != nullptr && *text != '\0' && *text != '\n'; ++text) width += unit;
    return width;
}

ByteView NoTable() { return {}; }
const uint8_t* NoRecord(int32_t /*type*/) { return nullptr; }
ByteView NoView(int32_t /*type*/) { return {}; }
const PictureSet* NoPictureSet(int32_t /*key*/) { return nullptr; }

} // namespace

constinit RenderHooks g_RenderHooks = {
    &s_NoCheats, &s_Zero, &s_Zero, &s_Zero, Never, Never, Never, UnitAdvance, UnitWidth,
    NoTextureSet, NoTable, NoRecord, NoView, NoPictureSet,
};
