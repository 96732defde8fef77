// Handles of the music and effect tables (256 entries each, 0 until loaded):
// process-wide state, kept out of core/assets.h so the rules can ask for a
// sound without reaching the tables.
#pragma once

extern int bgmHandles[256];
extern int soundEffectHandles[256];
