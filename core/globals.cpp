/*
 * Defines the one GameGlobals record that the header declares extern.
 */
#include "core/globals.h"

GameGlobals globals;
