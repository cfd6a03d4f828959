/*
 * Wraps one job object. Create makes it under a name, with the security of kJobSecurity and the
 * kill-on-close limit, while OpenToAsk opens an existing one with query rights. Start launches
 * each program suspended, puts it in the job and only then lets it run, so that every process it
 * starts is born inside the job. Holds and CountProcesses ask about membership and the job's
 * accounting. EndAllProcesses terminates the whole job and polls the count until none is left or
 * time runs out.
 */
#include "process_job.h"

#include "system_error.h"

#include <sddl.h>

namespace {

// The system may do anything with the job; the administrators may ask which
// processes it holds. Nobody else may open it.
const wchar_t kJobSecurity[] = L"D:P(A;;GA;;;SY)(A;;GR;;;BA)";

}  // namespace

bool ProcessJob::Create(const std::wstring& name, std::wstring& errorText)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is allocated by the call and freed with LocalFree once CreateJobObject has
    // used it.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kJobSecurity, SDDL_REVISION_1, &descriptor, nullptr)) {
        errorText = L"ConvertStringSecurityDescriptorToSecurityDescriptor: " + SystemErrorText(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    job_.Reset(CreateJobObjectW(&security, name.c_str()));
    // Read at once, before LocalFree can change it: CreateJobObject succeeds on an existing name
    // as well, opening that job and setting ERROR_ALREADY_EXISTS.
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (!job_.IsValid()) {
        errorText = L"CreateJobObject " + name + L": " + SystemErrorText(error);
        return false;
    }
    // An existing job keeps its own security and limits, not the ones given here, so its handle is
    // dropped and the name refused.
    if (error == ERROR_ALREADY_EXISTS) {
        job_.Reset();
        errorText = L"job " + name + L" sudah ada";
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Once the last handle to the job is closed, as when job_ is reset or the host's process ends,
    // every process still in it is ended.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        errorText = L"SetInformationJobObject: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

bool ProcessJob::OpenToAsk(const std::wstring& name, std::wstring& errorText)
{
    // Opened with query rights only, which is what Holds and CountProcesses use.
    job_.Reset(OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, name.c_str()));
    if (!job_.IsValid()) {
        errorText = L"OpenJobObject " + name + L": " + SystemErrorText(GetLastError());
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
    // Made inheritable because the child gets it as all three standard handles, passed on by
    // bInheritHandles TRUE below.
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
    // CreateProcessW may write into the command line and takes a non-const environment pointer, so
    // both are copied into buffers of their own.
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
        // A process left outside the job must not run: it is ended while still suspended, and both
        // handles close with their UniqueHandles.
        TerminateProcess(startedProcess.Get(), ERROR_ACCESS_DENIED);
        return false;
    }
    // ResumeThread returns the previous suspend count, or (DWORD)-1 when it fails.
    if (ResumeThread(startedThread.Get()) == static_cast<DWORD>(-1)) {
        errorText = failurePrefix + L"ResumeThread: " + SystemErrorText(GetLastError());
        TerminateProcess(startedProcess.Get(), ERROR_ACCESS_DENIED);
        return false;
    }
    // Only the process handle is handed out; the thread handle closes on return.
    process = std::move(startedProcess);
    return true;
}

bool ProcessJob::Holds(HANDLE process) const
{
    BOOL inJob = FALSE;
    // A failed query counts as not in the job.
    return IsProcessInJob(process, job_.Get(), &inJob) && inJob;
}

bool ProcessJob::HoldsProcess(DWORD processId) const
{
    // Wine answers IsProcessInJob only for a handle with the full query right.
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    // A process that cannot be opened, one that has already ended included, counts as not in the
    // job.
    return process.IsValid() && Holds(process.Get());
}

bool ProcessJob::CountProcesses(Count& count, std::wstring& errorText) const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr)) {
        errorText = L"QueryInformationJobObject: " + SystemErrorText(GetLastError());
        return false;
    }
    count.running = accounting.ActiveProcesses;
    // TotalProcesses also counts the processes that have since ended, so everStarted is never
    // below running.
    count.everStarted = accounting.TotalProcesses;
    return true;
}

bool ProcessJob::EndAllProcesses(DWORD timeoutMilliseconds) const
{
    // Termination finishes asynchronously, so the count is polled every 100 ms until it reaches
    // zero or the deadline passes; a timeout of 5000 ms allows about 50 looks.
    TerminateJobObject(job_.Get(), ERROR_PROCESS_ABORTED);
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        Count count;
        std::wstring ignored;
        if (!CountProcesses(count, ignored) || count.running == 0) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(100);
    }
}
