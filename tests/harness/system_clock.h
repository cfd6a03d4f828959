#pragma once

#include <windows.h>

// Moments on the system clock, in milliseconds since 1601 (FILETIME's start):
// the scale on which Windows keeps the start and the end of every process
// (GetProcessTimes), so that the harness's own moments compare with them.
ULONGLONG SystemClockMilliseconds();
ULONGLONG SystemClockMilliseconds(const FILETIME& moment);

// When the process started and, once it has ended, when it ended (0 while it
// runs), through a handle with PROCESS_QUERY_LIMITED_INFORMATION. False when
// Windows does not tell.
bool ReadProcessLifetime(HANDLE process, ULONGLONG& startedAt, ULONGLONG& endedAt);
