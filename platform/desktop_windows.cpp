// The window system's side on Windows that SDL does not cover: the
// keyboard's state at start.
#include <windows.h>

#include "platform/platform_internal.h"

void HeldKeysOpen() {}
void HeldKeysClose() {}

// DirectInput scan codes are the keyboard's own set-1 codes, with 0x80 for
// the E0-prefixed keys: Windows maps them to virtual keys itself.
bool ReadHeldKeys(const int* diks, int count, bool held[256]) {
    for (int i = 0; i < count; ++i) {
        const int dik = diks[i];
        if (dik <= 0 || dik > 255) continue;
        const UINT scan = UINT(dik & 0x7F) | (dik & 0x80 ? 0xE000u : 0u);
        const UINT key = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX);
        held[dik] = key != 0 && (GetAsyncKeyState(int(key)) & 0x8000) != 0;
    }
    return true;
}

// A window that goes away is a closed window on Windows; SDL reports it.
void WatchForLostDisplay() {}
