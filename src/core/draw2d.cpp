// draw2d.cpp -- provisional 2-D drawing: without font sets and pictures nothing is drawn.
#include "core/draw2d.h"

namespace {
int32_t s_FontsReady = 0;
}

int32_t InitFonts()
{
    s_FontsReady = 0;
    return s_FontsReady;
}

int32_t FontsReady() { return s_FontsReady; }

void DrawMeters(GameState* /*state*/) {}

void DrawTextLine(int32_t /*font*/, const char* /*text*/, float /*x*/, float /*y*/, float /*scaleX*/,
                  float /*scaleY*/, uint32_t /*rgba*/)
{
}

float TextLineWidth(int32_t /*font*/, const char* /*text*/, float /*scaleX*/) { return 0.0f; }

int32_t PictureSize(int32_t /*picture*/, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    return 0;
}

void DrawPicture(int32_t /*picture*/, float /*x*/, float /*y*/, float /*scaleX*/, float /*scaleY*/,
                 int32_t /*alpha*/)
{
}
