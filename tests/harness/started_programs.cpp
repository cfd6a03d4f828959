#include "started_programs.h"

#include "pc_processes.h"
#include "system_clock.h"

namespace {

// The completion keys of the job's reports and of the request to stop.
constexpr ULONG_PTR kJobReport = 1;
constexpr ULONG_PTR kStop = 2;

// A process gets its parameters as it starts: they are read again until they
// are there, while the process runs, for at most this long.
constexpr DWORD kReadTimeout = 10000;

// The command line, once the process has it: under Wine its parameters may be
// in place a moment before their text is.
bool ReadWholeCommandLine(HANDLE process, std::wstring& commandLine, std::wstring& error)
{
    if (!ReadCommandLine(process, commandLine, error)) {
        return false;
    }
    if (commandLine.find(L'\0') != std::wstring::npos) {
        error = L"the command line is not written yet";
        return false;
    }
    return true;
}

// Whether the process has ended, as its exit code tells. (Not a wait on its
// handle: under load, one returned at once for a process just reported that then
// ran for minutes.)
bool HasEnded(HANDLE process)
{
    DWORD exitCode = 0;
    return !GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE;
}

}  // namespace

StartedProgramWatch::StartedProgramWatch(HANDLE job)
{
    *port_.Put() = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!port_.IsValid()) {
        return;
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{reinterpret_cast<PVOID>(kJobReport), port_.Get()};
    if (!SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association)) {
        return;
    }
    dispatcher_ = std::thread([this] { Dispatch(); });
}

StartedProgramWatch::~StartedProgramWatch() { Stop(); }

std::vector<StartedProgram> StartedProgramWatch::Stop()
{
    if (dispatcher_.joinable()) {
        PostQueuedCompletionStatus(port_.Get(), 0, kStop, nullptr);
        dispatcher_.join();
    }
    for (std::thread& reader : readers_) {
        reader.join();
    }
    readers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<StartedProgram> programs;
    for (Watched& watched : programs_) {
        if (watched.process.IsValid()) {
            ReadProcessLifetime(watched.process.Get(), watched.program.startedAt, watched.program.endedAt);
        }
        programs.push_back(watched.program);
    }
    return programs;
}

void StartedProgramWatch::Dispatch()
{
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (!GetQueuedCompletionStatus(port_.Get(), &message, &key, &detail, INFINITE) || key == kStop) {
            return;
        }
        if (message != JOB_OBJECT_MSG_NEW_PROCESS) {
            continue;
        }
        // The report's detail is the process id.
        const DWORD processId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail));
        UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
        std::lock_guard<std::mutex> lock(mutex_);
        Watched& watched = programs_.emplace_back();
        StartedProgram& program = watched.program;
        program.processId = processId;
        if (!process.IsValid()) {
            program.readError = L"cannot open the process: error " + std::to_wstring(GetLastError());
            continue;
        }
        watched.process = std::move(process);
        readers_.emplace_back([this, handle = watched.process.Get(), &program] { Read(handle, program); });
    }
}

void StartedProgramWatch::Read(HANDLE process, StartedProgram& program)
{
    std::wstring commandLine;
    std::wstring error;
    const ULONGLONG start = GetTickCount64();
    bool read = ReadWholeCommandLine(process, commandLine, error);
    const std::wstring firstError = error;
    int attempts = 1;
    bool ended = false;
    while (!read && !ended && GetTickCount64() < start + kReadTimeout) {
        Sleep(1);
        ended = HasEnded(process);
        read = ReadWholeCommandLine(process, commandLine, error);
        ++attempts;
    }
    std::wstring programPath;
    std::wstring currentDirectory;
    if (read) {
        wchar_t path[MAX_PATH * 2];
        DWORD length = MAX_PATH * 2;
        if (QueryFullProcessImageNameW(process, 0, path, &length)) {
            programPath.assign(path, length);
        }
        std::wstring ignored;
        ReadCurrentDirectory(process, currentDirectory, ignored);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (read) {
        program.commandLine = commandLine;
        program.programPath = programPath;
        program.currentDirectory = currentDirectory;
    } else {
        DWORD exitCode = 0;
        GetExitCodeProcess(process, &exitCode);
        program.readError = std::to_wstring(attempts) + L" attempts in " + std::to_wstring(GetTickCount64() - start) +
                            L" ms" + (ended ? L", until the process ended with " + std::to_wstring(exitCode) : L"") +
                            L": " + firstError + (error != firstError ? L"; at last: " + error : L"");
    }
}
