// The browser build has no threads (they would need cross-origin isolation
// headers on every host that serves it), so images are decoded on the game's
// thread as they are asked for.
#include "platform/platform_internal.h"

bool BackgroundThreadsAvailable() { return false; }
