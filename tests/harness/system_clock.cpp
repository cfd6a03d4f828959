/*
 * Converts Windows FILETIME moments to whole milliseconds since 1601, and reads a process's start
 * and end on that same scale.
 */
#include "system_clock.h"

ULONGLONG SystemClockMilliseconds()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return SystemClockMilliseconds(now);
}

ULONGLONG SystemClockMilliseconds(const FILETIME& moment)
{
    // FILETIME counts 100-nanosecond ticks in two 32-bit halves, so the joined value divided by
    // 10000 gives milliseconds, rounded down.
    return ((static_cast<ULONGLONG>(moment.dwHighDateTime) << 32) | moment.dwLowDateTime) / 10000;
}

bool ReadProcessLifetime(HANDLE process, ULONGLONG& startedAt, ULONGLONG& endedAt)
{
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) {
        return false;
    }
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(process, &exitCode);
    startedAt = SystemClockMilliseconds(created);
    endedAt = exitCode == STILL_ACTIVE ? 0 : SystemClockMilliseconds(ended);
    return true;
}
