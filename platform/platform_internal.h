// Glue between the platform's own files; nothing outside platform/ includes it.
#pragma once

#include <string>

void PlatformSoundInit();
void PlatformSoundEnd();
void PlatformFilesEnd();
// Flushes temp to disk, renames it over target and flushes the folder.
bool SyncAndRename(const char* temp, const char* target);

// Keys, mouse buttons and pads (platform/devices.cpp), fed by the window's
// event handling.
union SDL_Event;
void DevicesStart();                    // after the window exists: pads, what is held already
void DevicesEnd();
void DevicesEvent(const SDL_Event& e);  // key, mouse button and pad events
void DevicesReleaseMouse();             // the window lost the focus
bool InjectedMouse(int* x, int* y);     // the test position, when tests drive the input
bool InjectedPress(bool* pressed, int* x, int* y);  // the test press, taken, likewise

// Starts the desktop's opener (xdg-open here) for url and waits up to waitMs
// for its exit status. True when it ended well, or is still running then.
bool LaunchBrowser(const char* url, int waitMs);

// Writes WM_NAME again as UTF-8 when SDL's locale-bound one would be garbage
// (a non-ASCII title in the C locale). Does nothing on other window systems.
struct SDL_Window;
void MakeWindowNameReadable(SDL_Window* window, const std::string& title);
