#pragma once

// PM2's state on the test PC: the managed processes and the saved list, kept in
// the world folder so that every pm2 call of a run sees the same daemon.

#include <windows.h>

#include <string>
#include <vector>

namespace pm2 {

struct Process {
    std::wstring name;
    DWORD pid = 0;
    std::wstring script;            // full path
    std::wstring workingDirectory;
};

// The text form of a list, one process a line: name, pid, script, folder.
std::vector<Process> ParseProcesses(const std::string& text);

std::vector<Process> LoadList();
void StoreList(const std::vector<Process>& processes);
std::vector<Process> LoadSaved();
void StoreSaved(const std::vector<Process>& processes);

// Starts the long-lived service process for a script, detached from the caller's
// console and handles, as PM2's daemon does. Waits until the service runs.
bool StartService(Process& process);
void StopService(const Process& process);

}  // namespace pm2
