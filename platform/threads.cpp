// A desktop process may start threads.
#include "platform/platform_internal.h"

bool BackgroundThreadsAvailable() { return true; }
