// The play screen's keys and pad, read from the devices and aimed through the
// player's key cursor before the frame's rules run.
#pragma once

class CPlayer;

void ApplyPlayKeys(CPlayer& player);
