#include "service_status.h"

namespace {

// A pending state is reported again well within this time.
const DWORD kWaitHint = 30000;

}  // namespace

bool ServiceStatus::Register(const wchar_t* serviceName)
{
    stopRequested_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopRequested_.IsValid()) {
        return false;
    }
    handle_ = RegisterServiceCtrlHandlerExW(serviceName, HandleControl, this);
    return handle_ != nullptr;
}

DWORD WINAPI ServiceStatus::HandleControl(DWORD control, DWORD, void*, void* context)
{
    auto* status = static_cast<ServiceStatus*>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_PRESHUTDOWN:
    case SERVICE_CONTROL_SHUTDOWN:
        // Told at once, so that sc and the service manager see the stop begin
        // while the service's thread still finishes what it is doing.
        status->ReportStopPending();
        SetEvent(status->stopRequested_.Get());
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void ServiceStatus::Report(DWORD state, DWORD controlsAccepted, DWORD waitHint, DWORD serviceSpecificError)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controlsAccepted;
    status.dwWin32ExitCode = serviceSpecificError == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = serviceSpecificError;
    status.dwCheckPoint = waitHint == 0 ? 0 : static_cast<DWORD>(InterlockedIncrement(&checkPoint_));
    status.dwWaitHint = waitHint;
    SetServiceStatus(handle_, &status);
}

void ServiceStatus::ReportStartPending()
{
    InterlockedExchange(&pendingState_, SERVICE_START_PENDING);
    Report(SERVICE_START_PENDING, 0, kWaitHint, 0);
}

void ServiceStatus::StillWorking() { Report(static_cast<DWORD>(pendingState_), 0, kWaitHint, 0); }

// The stop of PM2 needs more time than a shutdown gives a service: it asks for
// the pre-shutdown notice, which comes first and waits for it.
void ServiceStatus::ReportRunning() { Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN, 0, 0); }

void ServiceStatus::ReportStopPending()
{
    InterlockedExchange(&pendingState_, SERVICE_STOP_PENDING);
    Report(SERVICE_STOP_PENDING, 0, kWaitHint, 0);
}

void ServiceStatus::ReportStopped(DWORD serviceSpecificError)
{
    Report(SERVICE_STOPPED, 0, 0, serviceSpecificError);
}
