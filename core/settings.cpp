/*
 * Defines the one process-wide Settings object that the header declares extern.
 */
#include "core/settings.h"

Settings settings;
