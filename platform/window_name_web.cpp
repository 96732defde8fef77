// The page's title is the window's name in a browser, and it is UTF-8 already.
#include <string>

#include "platform/platform_internal.h"

void MakeWindowNameReadable(SDL_Window*, const std::string&) {}
