// overlay.cpp -- where this edition places the network overlay's texts.
#include "text/text.h"

const OverlayPositions& TextOverlayPositions()
{
    static const OverlayPositions positions = {288, 55, 25, 10, 8};
    return positions;
}
