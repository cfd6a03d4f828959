#pragma once

#include <windows.h>

// While it lives, the console input has the flags given cleared; then the mode
// it had before is put back, on every way out of the scope. Does nothing when
// the handle is no console input, or the console refuses the mode (Applied()
// tells which).
class ScopedConsoleInputMode {
public:
    ScopedConsoleInputMode(HANDLE input, DWORD clearedFlags);
    ~ScopedConsoleInputMode();

    ScopedConsoleInputMode(const ScopedConsoleInputMode&) = delete;
    ScopedConsoleInputMode& operator=(const ScopedConsoleInputMode&) = delete;

    bool Applied() const { return applied_; }

private:
    HANDLE input_;
    DWORD previous_ = 0;
    bool applied_ = false;
};
