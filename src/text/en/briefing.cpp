// briefing.cpp -- the English edition shows no mission briefing (the mission status page does).
#include "text/text.h"

const BriefingTexts* TextBriefing() { return nullptr; }
