#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Ends every process whose program lies below the folder (a test PC's Node.js,
// and with it PM2's daemon and the services it runs), and waits for their end.
void EndProcessesBelow(const std::wstring& folder);

// Whether a process of that program (a full path) is running, and how many.
bool ProgramIsRunning(const std::wstring& program);
int RunningProcessesOf(const std::wstring& program);

// The current directory of a running process as Windows keeps it for the process
// (its process parameters), read from outside: a folder without a trailing
// backslash, or a drive's root ("C:\"). False, with the reason in the error,
// when the process does not run or cannot be read.
bool ReadCurrentDirectory(DWORD processId, std::wstring& directory, std::wstring& error);
// The same through a handle with PROCESS_QUERY_INFORMATION and PROCESS_VM_READ.
bool ReadCurrentDirectory(HANDLE process, std::wstring& directory, std::wstring& error);

// The environment block of a running process, as its process parameters hold
// it: "NAME=value" entries. False, with the reason in the error, when the
// process does not run or cannot be read.
bool ReadEnvironment(DWORD processId, std::vector<std::wstring>& environment, std::wstring& error);

// The command line of a process as Windows keeps it for the process (its process
// parameters), read from outside through a handle with PROCESS_QUERY_INFORMATION
// and PROCESS_VM_READ. False, with the reason, when it cannot be read, or not
// yet: a process that has just been created gets its parameters as it starts.
bool ReadCommandLine(HANDLE process, std::wstring& commandLine, std::wstring& error);

// The processor time (user and system, in milliseconds) that the process of the
// program (a full path) has used so far, as Linux counts it for the process that
// runs it under Wine (/proc, drive Z:): Wine's GetProcessTimes gives no other
// process's own times (docs/test-world.md). ~0 when no such process runs.
ULONGLONG ProcessorMillisecondsOf(const std::wstring& program);
