// Everything the game asks of the world outside the window goes through here,
// so tests can stand in for it: the calendar clock, the browser, the
// clipboard, message boxes and process exit. Each has a default that talks to
// the real system; a test installs its own with the matching Set... call and
// passes nullptr to restore the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Calendar time in seconds since the epoch. Read only for seeding, the
// OAuth timestamp and a ranked game's ticket (its request's time and its
// age): frame timing never depends on it.
int64_t CalendarTimeSeconds();
void SetCalendarClock(std::function<int64_t()> clock);

// Fills out with bytes from the system's secure random source; false when it
// could not (out is then not to be used).
bool SystemRandomBytes(void* out, size_t size);

// Opens an address in the user's default browser. False when the opener is
// missing or says it failed.
bool OpenInBrowser(const char* url);
// A stand-in that always succeeds...
void SetBrowserSeam(std::function<void(const std::string&)> open);
// ...or one that says whether the browser started. This one wins when both are set.
void SetBrowserStartSeam(std::function<bool(const std::string&)> open);

// Puts plain text on the system clipboard. False when it could not be set.
bool SetClipboard(const char* text);
void SetClipboardSeam(std::function<bool(const std::string&)> put);

// A modal message box with one OK button and no owner window. Returns when the
// player closes it.
void ShowMessageBox(const char* caption, const char* text);
void SetMessageBoxSeam(std::function<void(const std::string& caption, const std::string& text)> show);

