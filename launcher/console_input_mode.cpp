/*
 * Clears the given flags from the console input's mode while the object lives. Only a mode that
 * was actually set is restored in the destructor.
 */
#include "console_input_mode.h"

ScopedConsoleInputMode::ScopedConsoleInputMode(HANDLE input, DWORD clearedFlags) : input_(input)
{
    if (GetConsoleMode(input_, &previous_) && SetConsoleMode(input_, previous_ & ~clearedFlags)) {
        applied_ = true;
    }
}

ScopedConsoleInputMode::~ScopedConsoleInputMode()
{
    if (applied_) {
        SetConsoleMode(input_, previous_);
    }
}
