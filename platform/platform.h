// The game's only door to the window, drawing, input, sound and files.
// Written by us over SDL2, SDL2_image and SDL2_mixer; no other file of the game
// includes SDL. Handles are ints, -1 means failure, as every caller expects.
//
// It knows nothing of the game: nothing here includes a file outside platform/.
//
// Who calls what (the file that implements it in brackets):
//   window and loop ......... app/game.cpp: start-up, frame loop, shut-down
//                             [platform/window.cpp]
//   images and drawing ...... scene constructors and Draw operations, core/text.cpp
//                             [platform/draw.cpp]
//   input ................... platform/input.cpp (once per frame), play/player.cpp
//                             (Escape), app/game.cpp (P) [platform/window.cpp]
//   sound ................... core/assets.cpp: the music and effect tables
//                             [platform/sound.cpp]
//   files ................... core/assets.cpp (ReadWholeAsset), core/savedata.cpp,
//                             net/ (credentials) [platform/files.cpp, files_<system>.cpp]
#pragma once

#include <cstdint>

// ---- window and frame loop -------------------------------------------------
void SetWindowed(bool windowed);
void SetLogOutput(bool on);
void SetWindowStyle(int preset);            // 9: caption, minimise button (the window is resizable)
void SetWindowTitle(const char* title);
void SetScreenMode(int width, int height, int bits, int hz);
// Shows every screen pixel as factor x factor window pixels (1..4), for
// high-resolution displays. The game still sees 640x480. 0 (also the value
// before any call) keeps the size the window opened at: a remembered one, or
// else the largest whole scale whose window, frame included, fits the
// display's usable area. A factor too large for the display is cut to the
// largest that fits, with a line on standard error. The window is centred on
// its display whenever this changes its size.
//
// The player may resize the window: the picture takes the largest whole scale
// that fits, with black bars, and the mouse is mapped back. F11 or Alt+Return
// toggles desktop fullscreen the same way.
void SetWindowScale(int factor);
// Where the window sits and how large it is, in desktop pixels (its client
// area, without the window manager's frame), and the frame the window
// manager drew round it (zeros where there is none).
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
};
// Before PlatformInit: open the window with its inside there, if it still
// fits, frame included, on one of the displays (else the usual size,
// centred).
void SetStartPlacement(const WindowPlacement& placement);
// The window's placement in windowed mode (while fullscreen, the one it will
// return to). False when there is nothing worth remembering: no window, or
// no real display (the tests' dummy and offscreen drivers).
bool GetWindowPlacement(WindowPlacement* placement);
int PlatformInit();                         // 0, or -1 on failure
void PlatformEnd();                         // closes the window, frees every handle
int PumpMessages();                         // -1 once the window was closed; waits while inactive
void PresentFrame();                        // shows the back buffer; paces to 60 frames a second

enum class DrawTarget { BackBuffer };
enum class DrawFilter { Nearest, Bilinear };
void SetDrawTarget(DrawTarget target);
void SetDrawFilter(DrawFilter filter);
void SeedRandom(int seed);

// ---- images ---------------------------------------------------------------
void SetLoadAsync(bool on);
int PendingLoads();                         // images not yet drawable
int LoadImage(const char* path);            // handle, or -1 when the file is missing
int LoadImageTiles(const char* path, int count, int across, int down, int width, int height,
                   int* handles);           // 0 or -1
void FreeImage(int handle);
// Size of a loaded picture (0 x 0 while pending or invalid).
void GetImageSize(int handle, int* width, int* height);

// ---- drawing (onto the 640x480 back buffer) --------------------------------
using Color = uint32_t;                     // 0x00RRGGBB
Color MakeColor(int red, int green, int blue);
enum class BlendMode { None, Alpha };
void SetBlend(BlendMode mode, int alpha);   // alpha clamped to 0..255
void DrawImage(float x, float y, int handle, bool transparent);
void DrawImageRotated(float cx, float cy, double scale, double angle, int handle, bool transparent,
                      bool flip = false);   // angle in radians, clockwise
void DrawBox(int x1, int y1, int x2, int y2, Color color, bool filled);  // right/bottom exclusive
void DrawLine(int x1, int y1, int x2, int y2, Color color, int thickness = 1);
int SaveScreenPng(int x1, int y1, int x2, int y2, const char* path);     // 0 or -1

// ---- input -----------------------------------------------------------------
// DirectInput scan codes, the numbering the game's key tests are written in.
enum KeyCode : int {
    KEY_ESCAPE = 1, KEY_1 = 2, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0,
    KEY_BACKSPACE = 14, KEY_Q = 16, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
    KEY_RETURN = 28, KEY_A = 30, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L,
    KEY_Z = 44, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M, KEY_SPACE = 57, KEY_NUMPAD_ENTER = 156,
    KEY_UP = 200, KEY_LEFT = 203, KEY_RIGHT = 205, KEY_DOWN = 208,
};
// Keys, buttons and pads are looked at once per frame, by SampleDevices; the
// calls below give what that look saw. A press and release between two looks
// shows as held in the next one (and released in the one after), so no tap
// is lost. What is already held when the window opens counts as held.
void SampleDevices();
int IsKeyDown(int scanCode);                // 1 while held
// While tests' or a replay's input drives the game (the real keys are not
// seen), whether the real Escape key was pressed since the last call.
bool TakeWatcherEscape();
int GetMouseButtons();                      // bit 0 left, 1 right, 2 middle
// Game pads (any number, plugged in or out at any time) count as one: a
// button is down when it is down on any of them. The d-pad and the left stick
// both give the four directions.
enum PadButton : int {
    PAD_A, PAD_B, PAD_X, PAD_Y, PAD_BACK, PAD_START, PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT,
    PAD_BUTTONS
};
int IsPadButtonDown(int button);            // 1 while held
int PadCount();                             // pads open now
void GetMousePosition(int* x, int* y);      // 640x480 client pixels, not clamped
// Where the first button press since the last call went down (as
// GetMousePosition counts), or false when no button went down since.
bool TakePressPosition(int* x, int* y);

// ---- sound -----------------------------------------------------------------
enum class SoundLoadMode { Decoded, Streamed };
enum class PlayType { Background, Loop };
void SetSoundLoadMode(SoundLoadMode mode);
int LoadSound(const char* path, int simultaneousPlays);  // handle, or -1
int PlaySound(int handle, PlayType type, bool fromStart = true);  // 0 or -1
void StopSound(int handle);
int IsSoundPlaying(int handle);             // 1 playing, 0 not, -1 bad handle
void SetSoundVolume(int volume, int handle);  // 0..255, clamped

// ---- files (relative to the working folder; '\' is read as '/') -------------
int64_t AssetSize(const char* path);        // -1 if absent
int OpenAsset(const char* path);            // handle, 0 on failure
int64_t ReadAsset(void* buffer, int64_t size, int handle);  // bytes read, -1 on failure
void CloseAsset(int handle);
