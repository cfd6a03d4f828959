#include "process_job.h"

#include "system_error.h"

bool ProcessJob::Create(std::wstring& errorText)
{
    job_.Reset(CreateJobObjectW(nullptr, nullptr));
    if (!job_.IsValid()) {
        errorText = L"CreateJobObject: " + SystemErrorText(GetLastError());
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        errorText = L"SetInformationJobObject: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

bool ProcessJob::Start(const std::wstring& program, const std::wstring& commandLine,
                       const std::wstring& environmentBlock, const std::wstring& workingDirectory,
                       UniqueHandle& process, std::wstring& errorText) const
{
    const std::wstring failurePrefix = L"menjalankan " + program + L": ";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul.IsValid()) {
        errorText = failurePrefix + L"NUL: " + SystemErrorText(GetLastError());
        return false;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.Get();
    startup.hStdOutput = nul.Get();
    startup.hStdError = nul.Get();
    std::wstring mutableCommandLine = commandLine;
    std::wstring environment = environmentBlock;
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes it.
    if (!CreateProcessW(program.c_str(), mutableCommandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        workingDirectory.c_str(), &startup, &started)) {
        errorText = failurePrefix + SystemErrorText(GetLastError());
        return false;
    }
    UniqueHandle startedProcess(started.hProcess);
    UniqueHandle startedThread(started.hThread);
    if (!AssignProcessToJobObject(job_.Get(), startedProcess.Get())) {
        errorText = failurePrefix + L"AssignProcessToJobObject: " + SystemErrorText(GetLastError());
        TerminateProcess(startedProcess.Get(), ERROR_ACCESS_DENIED);
        return false;
    }
    if (ResumeThread(startedThread.Get()) == static_cast<DWORD>(-1)) {
        errorText = failurePrefix + L"ResumeThread: " + SystemErrorText(GetLastError());
        TerminateProcess(startedProcess.Get(), ERROR_ACCESS_DENIED);
        return false;
    }
    process = std::move(startedProcess);
    return true;
}

bool ProcessJob::Holds(HANDLE process) const
{
    BOOL inJob = FALSE;
    return IsProcessInJob(process, job_.Get(), &inJob) && inJob;
}

DWORD ProcessJob::ActiveProcesses() const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr)) {
        return 0;
    }
    return accounting.ActiveProcesses;
}

bool ProcessJob::EndAllProcesses(DWORD timeoutMilliseconds) const
{
    TerminateJobObject(job_.Get(), ERROR_PROCESS_ABORTED);
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    while (ActiveProcesses() != 0) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(100);
    }
    return true;
}
