// Glue between the platform's own files; nothing outside platform/ includes it.
#pragma once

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

// Whether the image loader may decode on a thread of its own (platform/threads*.cpp).
// Where it may not, every load takes the synchronous path.
bool BackgroundThreadsAvailable();
