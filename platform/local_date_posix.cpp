#include "platform/local_date.h"

#include <ctime>

bool LocalCalendarDate(int64_t seconds, int* year, int* month, int* day) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // The reentrant form: the plain one hands back a buffer shared by all threads.
    if (localtime_r(&t, &parts) == nullptr) return false;
    *year = parts.tm_year + 1900;
    *month = parts.tm_mon + 1;
    *day = parts.tm_mday;
    return true;
}
