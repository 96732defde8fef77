// The calendar date of a moment in the player's own time zone.
#pragma once

#include <cstdint>

// False (and the fields untouched) when the system cannot place the moment.
bool LocalCalendarDate(int64_t seconds, int* year, int* month, int* day);
