#include "pm2_check.h"

#include "console_output.h"
#include "number_text.h"
#include "pm2_pipes.h"
#include "process_job.h"
#include "service_handle.h"
#include "service_identity.h"

#include <windows.h>

#include <string>

namespace {

// Between two looks at the job: longer than the service ever leaves its job
// empty while it starts PM2, shorter than its shortest pause after a failure.
const DWORD kQuietLook = 1500;

// Nothing of PM2 runs in the job, and nothing joined it meanwhile, though PM2
// has been started in it before: the service waits before a new start.
bool Pm2IsDown(const ProcessJob& job)
{
    ProcessJob::Count before, after;
    std::wstring ignored;
    if (!job.CountProcesses(before, ignored) || before.running != 0 || before.everStarted == 0) {
        return false;
    }
    Sleep(kQuietLook);
    return job.CountProcesses(after, ignored) && after.running == 0 && after.everStarted == before.everStarted;
}

// The process of the running service, as the service manager has it; 0 when
// the service does not run.
DWORD ServiceProcessId()
{
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const ServiceHandle service(manager.Get() != nullptr
                                    ? OpenServiceW(manager.Get(), kServiceName, SERVICE_QUERY_STATUS)
                                    : nullptr);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    const bool queried = service.Get() != nullptr &&
                         QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                              sizeof status, &needed);
    return queried && status.dwCurrentState == SERVICE_RUNNING ? status.dwProcessId : 0;
}

}  // namespace

Pm2Check CheckThatPm2IsTheServices()
{
    const DWORD service = ServiceProcessId();
    ProcessJob job;
    std::wstring errorText;
    if (service == 0 || !job.OpenToAsk(kServiceJobNamePrefix + DecimalDigits(service), errorText)) {
        return Pm2Check::kNoService;
    }
    bool allServed = true;
    for (const wchar_t* pipe : kPm2Pipes) {
        PipeServer server;
        if (!FindPipeServer(pipe, server, errorText)) {
            WriteStandardOutputLine(L"Pipa PM2 tidak bisa diperiksa: " + errorText);
            return Pm2Check::kHeldByAnotherProgram;
        }
        if (!server.listening) {
            allServed = false;
            continue;
        }
        if (!job.HoldsProcess(server.processId)) {
            WriteStandardOutputLine(L"Pipa PM2 " + std::wstring(pipe) + L" dipakai program lain, " +
                                    ProcessDescription(server.processId) + L", bukan PM2 service zembrali.");
            return Pm2Check::kHeldByAnotherProgram;
        }
    }
    if (allServed) {
        return Pm2Check::kTheServices;
    }
    return Pm2IsDown(job) ? Pm2Check::kDown : Pm2Check::kStarting;
}
