// The platform the headless rules run on: the few calls the rules make for
// pictures and sound, answered by doing nothing.
#pragma once
