#include "pc_processes.h"

#include "standin.h"
#include "unique_handle.h"

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

namespace {

bool LiesBelow(const std::wstring& path, const std::wstring& folder)
{
    return path.size() > folder.size() && path[folder.size()] == L'\\' &&
           standin::EqualsIgnoringCase(path.substr(0, folder.size()), folder);
}

std::wstring ProgramOf(HANDLE process)
{
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    return QueryFullProcessImageNameW(process, 0, path, &length) ? std::wstring(path, length) : std::wstring();
}

}  // namespace

void EndProcessesBelow(const std::wstring& folder)
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) {
        return;
    }
    std::vector<UniqueHandle> ended;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        UniqueHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (process.IsValid() && LiesBelow(ProgramOf(process.Get()), folder) && TerminateProcess(process.Get(), 1)) {
            ended.push_back(std::move(process));
        }
    }
    for (const UniqueHandle& process : ended) {
        WaitForSingleObject(process.Get(), 10000);
    }
}

bool ProgramIsRunning(const std::wstring& program)
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) {
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (process.IsValid() && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT &&
            standin::EqualsIgnoringCase(ProgramOf(process.Get()), program)) {
            return true;
        }
    }
    return false;
}
