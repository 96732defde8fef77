// Re-play input for the headless rules: Escape as the rules read it.
#pragma once

void SetNullEscape(bool down);
