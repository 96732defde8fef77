/*
 * Defines the single global Settings object that other code reads, such as settings.rankingServer.
 */
#include "app/settings.h"

Settings settings;
