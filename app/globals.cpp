/*
 * The single GameGlobals instance shared by the whole program.
 */
#include "app/globals.h"

GameGlobals globals;
