/*
 * Keeps PM2's process list and saved dump as tab-separated text files in the world folder, and
 * launches and stops the service processes they describe. Load and Store convert between Process
 * records and lines of name, pid, script and folder. Each pm2 call loads a list, changes it and
 * stores it whole. StartService runs service-process.exe from this program's own folder and waits
 * for it to create service.log in the process's working directory.
 */
#include "pm2_state.h"

#include "standin.h"

namespace pm2 {

namespace {

std::vector<Process> Load(const std::wstring& name)
{
    bool ok = false;
    return ParseProcesses(standin::ReadFileBytes(standin::WorldPath(name), ok));
}

void Store(const std::wstring& name, const std::vector<Process>& processes)
{
    std::string text;
    for (const Process& process : processes) {
        // Tabs separate the fields, so ParseProcesses reads a line back only if no field contains
        // a tab.
        text += standin::ToUtf8(process.name + L"\t" + std::to_wstring(process.pid) + L"\t" + process.script + L"\t" +
                                process.workingDirectory) + "\n";
    }
    standin::WriteFileBytes(standin::WorldPath(name), text);
}

std::wstring OwnDirectory()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path, length);
    // Cuts the file name off the module path: C:\t\pm2-cli.exe gives C:\t.
    return directory.substr(0, directory.find_last_of(L'\\'));
}

}  // namespace

std::vector<Process> ParseProcesses(const std::string& text)
{
    std::vector<Process> processes;
    for (const std::string& line : standin::SplitLines(text)) {
        const std::vector<std::wstring> fields = standin::SplitFields(standin::FromUtf8(line), L'\t');
        // Lines with other than four fields are skipped rather than rejected, and a non-numeric
        // pid reads as 0.
        if (fields.size() == 4) {
            processes.push_back({fields[0], static_cast<DWORD>(std::wcstoul(fields[1].c_str(), nullptr, 10)),
                                 fields[2], fields[3]});
        }
    }
    return processes;
}

std::vector<Process> LoadList() { return Load(L"pm2-processes.txt"); }
void StoreList(const std::vector<Process>& processes) { Store(L"pm2-processes.txt", processes); }
std::vector<Process> LoadSaved() { return Load(L"pm2-dump.txt"); }
void StoreSaved(const std::vector<Process>& processes) { Store(L"pm2-dump.txt", processes); }

bool StartService(Process& process)
{
    const std::wstring program = OwnDirectory() + L"\\service-process.exe";
    const std::wstring ready = process.workingDirectory + L"\\service.log";
    // The old log is removed first, so a file left by an earlier run is not taken as the sign that
    // this service is up.
    DeleteFileW(ready.c_str());
    std::wstring commandLine = L"\"" + program + L"\" \"" + process.script + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // DETACHED_PROCESS and a new process group separate the service from this program's console,
    // and no handles are inherited.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, process.workingDirectory.c_str(),
                        &startup, &info)) {
        return false;
    }
    process.pid = info.dwProcessId;
    CloseHandle(info.hThread);
    // The service is up once it holds its log file.
    for (int waited = 0; waited < 100 && !standin::IsExistingFile(ready); ++waited) {
        if (WaitForSingleObject(info.hProcess, 50) == WAIT_OBJECT_0) {
            break;
        }
    }
    DWORD exitCode = 0;
    // Success means the process is still running after the wait, whether or not the log file
    // appeared.
    const bool running = GetExitCodeProcess(info.hProcess, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(info.hProcess);
    return running;
}

void StopService(const Process& process)
{
    // A pid that can no longer be opened is ignored; otherwise the process is killed and the call
    // waits up to 5 seconds for it to end.
    HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process.pid);
    if (handle != nullptr) {
        TerminateProcess(handle, 0);
        WaitForSingleObject(handle, 5000);
        CloseHandle(handle);
    }
}

}  // namespace pm2
