#pragma once

#include <windows.h>

#include <string>

// A process as PM2 lists it.
struct Pm2Process {
    std::wstring name;
    DWORD pid = 0;
    std::wstring status;  // "online", "errored", "stopped", ...
    int restarts = 0;
    std::wstring script;
};
