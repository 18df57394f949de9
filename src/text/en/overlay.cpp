// overlay.cpp -- where this edition places the network overlay's texts.
#include "text/text.h"

const OverlayPositions& TextOverlayPositions()
{
    static const OverlayPositions positions = {292, 65, 45, 50, 25};
    return positions;
}
