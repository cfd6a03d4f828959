#pragma once

#include "pm2_daemon.h"
#include "unique_handle.h"

#include <windows.h>

// The service's side of the service manager: registers the control handler,
// reports the service's state, and turns a stop (sc stop, the PC shutting down)
// into an event that the service's thread waits for. Reports come from the
// service's thread and, for the beginning of a stop, from the handler's.
class ServiceStatus : public Progress {
public:
    ServiceStatus() = default;
    ServiceStatus(const ServiceStatus&) = delete;
    ServiceStatus& operator=(const ServiceStatus&) = delete;

    // False when the service manager does not take the handler (then nothing can
    // be reported).
    bool Register(const wchar_t* serviceName);

    // Each report of a pending state counts one step further, so that the
    // service manager sees the service progress.
    void ReportStartPending();
    // The pending state reported last, once more.
    void StillWorking() override;
    void ReportRunning();
    void ReportStopPending();
    // Stopped, with NO_ERROR or the service's own error code.
    void ReportStopped(DWORD serviceSpecificError = 0);

    // Signalled once the service is to stop.
    HANDLE StopRequested() const { return stopRequested_.Get(); }

private:
    static DWORD WINAPI HandleControl(DWORD control, DWORD eventType, void* eventData, void* context);
    void Report(DWORD state, DWORD controlsAccepted, DWORD waitHint, DWORD serviceSpecificError);

    SERVICE_STATUS_HANDLE handle_ = nullptr;
    UniqueHandle stopRequested_;
    // Counted and set on the service's thread and on the control handler's.
    volatile LONG checkPoint_ = 0;
    volatile LONG pendingState_ = SERVICE_START_PENDING;
};
