// Message boxes on Windows: the system's own box, which draws any language's
// text itself, so no font search is needed.
#include <windows.h>

#include <cstdio>

#include "platform/message_box.h"
#include "platform/windows_internal.h"

namespace {

// Task-modal without an owner: the game's window waits behind it. No icon,
// since the same box carries the link's success notice.
bool ShowBox(const std::string& caption, const std::string& text, UINT icon) {
    return MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
                       MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | icon) != 0;
}

}  // namespace

bool RunMessageBox(const std::string& caption, const std::string& text, const std::function<void(const MessageBoxView&)>&,
                   bool) {
    return ShowBox(caption, text, 0);
}

bool NotifyDesktop(const std::string& summary, const std::string& body) {
    return ShowBox(summary, body, MB_ICONWARNING);
}

void ReportNoDisplay(const std::string& reason) {
    const std::string text = "no display: " + reason;
    std::fprintf(stderr, "KORVAMOSS: %s\n", text.c_str());
    NotifyDesktop("KORVAMOSS", text);
}
