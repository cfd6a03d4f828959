#pragma once

#include <windows.h>

// How long the host waits before it starts PM2 again after PM2 has ended: 2 s
// the first time, twice as long each further time that PM2 ends within ten
// minutes of its start, up to a minute; after a run of ten minutes or more, 2 s
// again. A PM2 that keeps ending is so started a few times a minute at most, and
// the host sleeps in between.
class RestartPause {
public:
    static constexpr DWORD kFirstPause = 2000;
    static constexpr DWORD kLongestPause = 60000;
    static constexpr ULONGLONG kSteadyRun = 10 * 60 * 1000;

    // The pause after a run of PM2 that lasted the time given.
    DWORD After(ULONGLONG runMilliseconds);

private:
    DWORD next_ = kFirstPause;
};
