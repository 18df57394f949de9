// messages.cpp -- the message lines over a view: one pool of 16 lines shared by all views, each
// view's queue, the notices that pop up, hold and shrink away in play, and the fading subtitle
// stack while a cut-scene drives the camera.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "base/math.h"
#include "player/views.h"
#include "render/draw2d.h"
#include "text/text.h"
#include "world/world.h"

namespace {

// The subtitle stack's top row is 81 % of the way down a 240-unit screen (194.4), with rows 9
// units apart.
constexpr float SUBTITLE_TOP = 240.0f * 0.81f;
constexpr float SUBTITLE_STEP = 9.0f;

MessageLine* Next(const MessageLine* line) { return static_cast<MessageLine*>(line->links.next); }
MessageLine* Previous(const MessageLine* line) { return static_cast<MessageLine*>(line->links.prev); }

// Moves a line from the view's queue back to the shared free pool. Callers walking the queue take
// the neighbour first.
void ReturnLine(ViewManager* m, ViewRecord* view, MessageLine* line)
{
    ListRemove(&view->messages, line);
    ListPushTail(&m->freeTexts, line);
}

void ReturnAll(ViewManager* m, ViewRecord* view)
{
    while (auto* line = static_cast<MessageLine*>(view->messages.head)) ReturnLine(m, view, line);
}

bool IsFadeMarker(const char* text)
{
    const char* marker = TextLevelTexts()[LEVEL_TEXT_FADE_MARKER].text;
    // The pointers are compared first, then the strings, so an equal copy also counts as the
    // marker.
    return text == marker || std::strcmp(text, marker) == 0;
}

// The frame-rate lines are drawn once a frame, by the built-in view, which is drawn last.
void DrawFrameRateOnce(ViewManager* m, ViewRecord* view)
{
    if (view == &m->builtIn) DrawFrameRate();
}

} // namespace

MessageLine* ViewAddMessage(ViewManager* m, ViewRecord* view, const char* text, int32_t mode, float seconds,
                            int32_t key)
{
    if (view == nullptr || text == nullptr) return nullptr;
    // The fade marker is replaced by the cinema's text before splitting.
    if (IsFadeMarker(text)) text = CinemaText();
    MessageLine* last = nullptr;
    const char* p = text;
    // Each newline-separated part takes one pool line, and empty parts are skipped, so "A\n\nB"
    // gives two lines. When the pool is empty, parts are dropped but scanning goes on.
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (length > 0) {
            auto* line = static_cast<MessageLine*>(m->freeTexts.head);
            if (line != nullptr) {
                ListRemove(&m->freeTexts, line);
                *line = MessageLine{};
                // holdTime counts frame ticks, 15 per second, so 2 seconds hold 30 ticks.
                line->holdTime = seconds * 15.0f;
                line->scale = 1.0f;
                line->mode = mode;
                line->key = key;
                line->x = 160.0f;
                line->y = 160.0f;
                line->scaleX = 1.0f;
                line->scaleY = 1.0f;
                // Longer parts are cut to MESSAGE_TEXT_SIZE - 1 characters plus the terminator.
                const size_t kept = std::min(length, static_cast<size_t>(MESSAGE_TEXT_SIZE - 1));
                std::memcpy(line->text, p, kept);
                line->text[kept] = '\0';
                ListPushTail(&view->messages, line);
                last = line;
            }
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    // Returns the last line added, or null when nothing was added.
    return last;
}

MessageLine* ViewShowMessage(ViewManager* m, ViewRecord* view, const char* text)
{
    if (view == nullptr) return nullptr;
    int32_t mode = 2;
    // During a cut-scene with lines queued, every queued line starts fading out (mode 4) and the
    // new lines wait in mode 1. ViewDrawSubtitles starts them fading in once a fading line
    // finishes.
    if (CinemaIsPlaying() != 0 && view->messages.head != nullptr) {
        for (auto* line = static_cast<MessageLine*>(view->messages.head); line != nullptr; line = Next(line)) {
            line->mode = 4;
        }
        mode = 1;
    }
    return ViewAddMessage(m, view, text, mode, 1.0f, -1);
}

MessageLine* ViewShowMessageReplacing(ViewManager* m, ViewRecord* view, const char* text, int32_t key)
{
    if (view == nullptr) return nullptr;
    for (auto* line = static_cast<MessageLine*>(view->messages.head); line != nullptr;) {
        MessageLine* next = Next(line);
        // A key of -1 also matches every unkeyed line.
        if (line->key == key) ReturnLine(m, view, line);
        line = next;
    }
    MessageLine* last = ViewShowMessage(m, view, text);
    // Only the last line of multi-line text gets the key. Earlier lines keep -1, so a later
    // replace by this key leaves them.
    if (last != nullptr) last->key = key;
    return last;
}

MessageLine* ViewShowMessageTimed(ViewManager* m, ViewRecord* view, const char* text, float seconds)
{
    return ViewAddMessage(m, view, text, 2, seconds, -1);
}

MessageLine* ViewShowMessageKeyed(ViewManager* m, ViewRecord* view, const char* text, int32_t key, float seconds)
{
    if (view == nullptr) return nullptr;
    for (auto* line = static_cast<MessageLine*>(view->messages.head); line != nullptr;) {
        MessageLine* next = Next(line);
        if (line->key == key) ReturnLine(m, view, line);
        line = next;
    }
    // Unlike the replacing form, every new line carries the key, and the mode is always 2, even
    // during a cut-scene.
    return ViewAddMessage(m, view, text, 2, seconds, key);
}

void ViewsClearMessages(ViewManager* m)
{
    ReturnAll(m, &m->builtIn);
    for (auto* v = static_cast<ViewRecord*>(m->usedViews.head); v != nullptr; v = static_cast<ViewRecord*>(v->links.next)) {
        ReturnAll(m, v);
    }
}

void ViewDrawMessages(ViewManager* m, ViewRecord* view)
{
    DrawFrameRateOnce(m, view);
    const float sx = view->width / 320.0f;
    const float sy = view->height / 240.0f;
    const bool small = sx < 1.0f || sy < 1.0f;
    const float x = view->left + view->width / 2.0f;
    float y = view->top + view->height * 0.8f - sy * 18.0f;
    // The newest line (tail) is at the bottom, with older lines stacked upward.
    for (auto* line = static_cast<MessageLine*>(view->messages.tail); line != nullptr;) {
        MessageLine* older = Previous(line);
        // A line that has faded out is returned on the next draw, after it reached mode 0.
        if (line->mode == 0) {
            ReturnLine(m, view, line);
            line = older;
            continue;
        }
        BeginTextDrawing();
        float u = 0.5f;
        // A view smaller than 320x240 in either direction, or a line flagged mediumFont, uses the
        // medium font at full scale. Otherwise the large font is used at half scale.
        if (small || line->mediumFont != 0) {
            SelectFontMedium();
            u = 1.0f;
        } else {
            SelectFontLarge();
        }
        // Each line is drawn before its state steps, so a change shows on the next frame. The
        // height scale leaves out sy.
        DrawString(line->text, x, y, line->alpha, 1, 1, sx * u * line->scale, u * line->scale);
        switch (line->mode) {
        case 2:
            // On pop-in, alpha rises 31 per frame and reaches 255 on the ninth frame, since 8 x 31
            // = 248. The scale follows sin(alpha x pi / 510), which is 1 at 255.
            line->alpha += 31;
            if (line->alpha >= 255) {
                line->alpha = 255;
                line->mode = 3;
                line->holdTimer = line->holdTime;
            }
            line->scale = std::sin(static_cast<float>(line->alpha) * MATH_PI / 510.0f);
            break;
        case 3:
            line->scale = 1.0f;
            line->alpha = 255;
            // The hold counts down frame ticks from holdTime.
            line->holdTimer -= g_FrameTicks;
            if (line->holdTimer < 0.0f) {
                line->mode = 4;
                // The shrink starts from half alpha.
                line->alpha = 128;
            }
            break;
        case 4: {
            // The angle is 255 less the alpha's share of pi: the shrink wobbles as it goes.
            const float a = 255.0f - static_cast<float>(line->alpha) * MATH_PI / 255.0f;
            line->scale = std::max(0.0f, line->scale - std::sin(a) / 3.0f);
            // From 128 at 12 per frame, alpha drops below zero on the eleventh frame, and the line
            // ends in mode 0.
            line->alpha -= 12;
            if (line->alpha < 0) {
                line->alpha = 0;
                line->mode = 0;
            }
            break;
        }
        default:
            break;
        }
        // The row step is 9 / u: 18 units in the large font, 9 in the medium.
        y -= 9.0f / u;
        line = older;
    }
}

void ViewDrawSubtitles(ViewManager* m, ViewRecord* view)
{
    DrawFrameRateOnce(m, view);
    BeginTextDrawing();
    SelectFontSmall();
    float y = SUBTITLE_TOP;
    for (auto* line = static_cast<MessageLine*>(view->messages.head); line != nullptr; line = Next(line)) {
        // Lines are drawn from head to tail, each row 9 units below the last, at the line's own x.
        DrawString(line->text, line->x, y, line->alpha, 1, 1, 1.0f, 1.0f);
        y += SUBTITLE_STEP;
    }
    // fade advances by ticks / 15 each frame, so a full fade in or out takes 15 ticks.
    const float step = g_FrameTicks / 15.0f;
    for (auto* line = static_cast<MessageLine*>(view->messages.head); line != nullptr; line = Next(line)) {
        switch (line->mode) {
        case 1:
            // Waiting lines stay invisible.
            line->alpha = 0;
            break;
        case 2:
            line->alpha = static_cast<int32_t>(std::sin(line->fade * MATH_HALF_PI) * 255.0f);
            line->fade += step;
            if (line->fade > 1.0f) {
                line->mode = 3;
                line->fade = 0.0f;
            }
            break;
        case 3:
            line->alpha = 255;
            break;
        case 4:
            line->alpha = static_cast<int32_t>(std::cos(line->fade * MATH_HALF_PI) * 255.0f);
            line->fade += step;
            if (line->fade > 1.0f) {
                // When a fade-out finishes, every waiting line starts fading in. Lines later in
                // the list already step as mode 2 in this same pass.
                for (auto* w = static_cast<MessageLine*>(view->messages.head); w != nullptr; w = Next(w)) {
                    if (w->mode == 1) {
                        w->mode = 2;
                        w->fade = 0.0f;
                    }
                }
                line->mode = 0;
                line->fade = 0.0f;
            }
            break;
        default:
            // Mode 0 and any unknown mode end the line.
            line->alpha = 0;
            line->mode = 0;
            break;
        }
    }
    // Lines are returned in a separate pass, because the loop above walks the whole list from
    // inside its own walk.
    for (auto* line = static_cast<MessageLine*>(view->messages.head); line != nullptr;) {
        MessageLine* next = Next(line);
        if (line->mode == 0) ReturnLine(m, view, line);
        line = next;
    }
}
