// Start-up, the frame loop and shut-down. main() only calls RunGame(); tests
// call StartUp(), then RunFrame() as often as they like, then ShutDown().
#pragma once

// The start-up sequence up to the first frame. Returns 0, or -1 when the
// platform could not start (the process should then end with -1).
int StartUp();
// One turn of the frame loop: update, draw, screenshot key, present, then the
// quit and window checks. Returns false once the loop must end.
bool RunFrame();
void UpdateScene();
// The play scene's part of UpdateScene: the frame's input record for the
// rules, read from the devices' record, and one frame of play with what its
// end means (saving, the next scene).
struct PlayInput;
struct GameState;
enum class PlayStep : int;
void ReadPlayInput(PlayInput& out);
void ApplyPlayStep(GameState& game, PlayStep step);
void RunPlayFrame(GameState& game);
void DrawScene();
// The play scene's question before a game that has scored is left (tests).
class LeaveQuestion;
const LeaveQuestion& PlayLeaveQuestion();
void ShutDown();
// The whole program; returns the process exit code. The only option is
// --replay FILE, which plays a recorded game back in the window and exits.
int RunGame(int argc = 0, char** argv = nullptr);
