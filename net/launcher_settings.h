// vkp17.cfg, left by the launcher: volumes and the request to finish the
// Twitter account link.
#pragma once

// Applies the file once during the loading scene's set-up. False when there
// is no file (nothing changes), true otherwise. When the link set-up ran, the
// game is asked to quit so the player starts it again.
bool ReadLauncherSettings();
