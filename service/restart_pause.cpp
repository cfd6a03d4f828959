/*
 * Returns the stored pause and stores the next one: doubled, or kLongestPause once it is at least
 * half of that, giving 2, 4, 8, 16, 32 and then 60 s. A run of kSteadyRun or longer first resets
 * it to kFirstPause.
 */
#include "restart_pause.h"

DWORD RestartPause::After(ULONGLONG runMilliseconds)
{
    if (runMilliseconds >= kSteadyRun) {
        next_ = kFirstPause;
    }
    const DWORD pause = next_;
    next_ = next_ >= kLongestPause / 2 ? kLongestPause : next_ * 2;
    return pause;
}
