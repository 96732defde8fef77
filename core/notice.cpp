/*
 * Notices are kept in a small fixed ring with the newest at index 0. PostNotice shifts the older
 * entries down and drops the oldest. DrawNotices is the only function that counts a notice's
 * frames down, so a notice lasts NOTICE_FRAMES calls of DrawNotices.
 */
#include "core/notice.h"

#include <cstring>

#include "core/text.h"
#include "platform/platform.h"

namespace {

struct Notice {
    char text[NOTICE_CAPACITY] = {};
    int frames = 0;
};

// Newest first; fixed storage, so nothing is allocated while playing.
Notice notices[NOTICE_LINES];

}  // namespace

void PostNotice(const char* text) {
    if (text == nullptr || *text == '\0') return;
    for (int i = NOTICE_LINES - 1; i > 0; --i) notices[i] = notices[i - 1];
    // Text is cut to NOTICE_CAPACITY - 1 bytes, and the terminator is set explicitly because
    // strncpy does not add one when it cuts.
    std::strncpy(notices[0].text, text, NOTICE_CAPACITY - 1);
    notices[0].text[NOTICE_CAPACITY - 1] = '\0';
    notices[0].frames = NOTICE_FRAMES;
}

const char* NoticeLine(int index) {
    // An expired notice counts as absent even though its text is still stored.
    if (index < 0 || index >= NOTICE_LINES || notices[index].frames <= 0) return "";
    return notices[index].text;
}

void ClearNotices() {
    for (Notice& n : notices) n = Notice{};
}

void DrawNotices() {
    int line = 0;
    for (Notice& n : notices) {
        if (n.frames <= 0) continue;
        // The line counter only advances for notices that are shown, so the visible ones stack
        // without gaps: the newest sits at y 444, the next at 416.
        const int y = NOTICE_BOTTOM_Y - 28 * line;
        const int width = 18 * static_cast<int>(std::strlen(n.text));
        // A dark band under the text, so it reads over any picture.
        SetBlend(BlendMode::Alpha, 192);
        DrawBox(NOTICE_X - 6, y - 2, NOTICE_X + width + 12, y + 26, MakeColor(0, 0, 0), true);
        SetBlend(BlendMode::None, 0);
        DrawBitmapText(n.text, static_cast<float>(NOTICE_X), static_cast<float>(y));
        --n.frames;
        ++line;
    }
}
