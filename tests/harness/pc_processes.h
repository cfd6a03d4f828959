#pragma once

#include <string>

// Ends every process whose program lies below the folder (a test PC's Node.js,
// and with it PM2's daemon and the services it runs), and waits for their end.
void EndProcessesBelow(const std::wstring& folder);

// Whether a process of that program (a full path) is running.
bool ProgramIsRunning(const std::wstring& program);
