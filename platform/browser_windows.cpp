// Starting the browser on Windows: ShellExecuteW hands the address to the
// player's default browser and says honestly whether that worked.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform_internal.h"
#include "platform/windows_internal.h"

// ShellExecuteW returns once the handler has been started, so there is
// nothing left to wait for: its answer (above 32 on success) is the result.
bool LaunchBrowser(const char* url, int) {
    if (url == nullptr || *url == '\0') return false;
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", WideFromUtf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
