// Glue between the platform's own files; nothing outside platform/ includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

void PlatformSoundInit();
void PlatformSoundEnd();
void PlatformFilesEnd();
// The game's spelling of a path ('\' read as '/').
std::string NormalisePath(const char* path);
// The folder part of a '/' path: "." for a bare name, "/" at the root.
std::string FolderOf(const std::string& path);

// ---- the system's own part (platform/*_<system>.cpp) -------------------------

// Size of a regular file, -1 when there is none by that name.
int64_t RegularFileSize(const std::string& path);
// A regular file opened for reading in binary, or nullptr.
std::FILE* OpenRegularFile(const std::string& path);
bool CanReadFile(const std::string& path);
int ProcessId();
// Flushes temp to disk, renames it over target and flushes the folder.
bool SyncAndRename(const char* temp, const char* target);

// Keys, mouse buttons and pads (platform/devices.cpp), fed by the window's
// event handling.
union SDL_Event;
void DevicesStart();                    // after the window exists: pads, what is held already
void DevicesEnd();
// Every latch, pad and injected value as at start; only once DevicesEnd has run.
void ResetDeviceState();
void DevicesEvent(const SDL_Event& e);  // key, mouse button and pad events
void DevicesReleaseMouse();             // the window lost the focus
bool InjectedMouse(int* x, int* y);     // the test position, when tests drive the input
bool InjectedPress(bool* pressed, int* x, int* y);  // the test press, taken, likewise

// The keyboard as the window system sees it right now, whichever window it
// went to: what is held when our window opens never reaches it as an event.
void HeldKeysOpen();                    // after the video driver started
void HeldKeysClose();
// held[dik] for each of the count DirectInput scan codes in diks; false when
// the state cannot be read here.
bool ReadHeldKeys(const int* diks, int count, bool held[256]);

// Losing the display for good ends the game as closing its window does,
// instead of the window system's library ending the process its own way.
void WatchForLostDisplay();

// Starts the desktop's opener (xdg-open here) for url and waits up to waitMs
// for its exit status. True when it ended well, or is still running then.
bool LaunchBrowser(const char* url, int waitMs);

// Writes WM_NAME again as UTF-8 when SDL's locale-bound one would be garbage
// (a non-ASCII title in the C locale). Does nothing on other window systems.
struct SDL_Window;
void MakeWindowNameReadable(SDL_Window* window, const std::string& title);

// Whether the image loader may decode on a thread of its own (platform/threads*.cpp).
// Where it may not, every load takes the synchronous path.
bool BackgroundThreadsAvailable();
