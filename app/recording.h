// Every game recorded from its deal to its end, at the level of the frame
// loop, and the playback of a recorded game (--replay FILE). UpdateScene calls
// the two hooks around its scene dispatch.
#pragma once

#include <string>

// After the input is sampled, before the scene runs: hooks the recorder to the
// presses the rules act on (or, during playback, puts the recorded presses in
// the game's input record).
void RecordBeforeUpdate();
// After the scene ran, before the frame is counted: starts and ends games.
void RecordAfterUpdate();

// Loads a replay to be played back once the title is reached; the window's
// own mouse and keys are then ignored, and the process ends a few seconds
// after the game-over screen appears. False (with a reason) for a file that
// is missing or not a replay.
bool LoadPlayback(const std::string& path, std::string& why);
bool PlaybackActive();
// "REPLAY" in a corner of the screen, drawn over every scene while a
// recording is played back.
void DrawReplayMark();
// Drops a loaded playback and gives input back to the window (tests); a game
// watched within the running game goes back where it was chosen.
void StopPlayback();

// Within the running game, a game is watched from the Ranking page's WATCH
// (it then goes back to that list) or from the id given here, fetched once
// the title is up (the browser's watch link; back to the title after).
// Either plays with the REPLAY mark and ends on the game-over screen, or
// earlier with Escape; the watcher's clicks and keys change nothing.
void WatchAtStart(const std::string& id);
bool WatchingWithinGame();
