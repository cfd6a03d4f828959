#pragma once

#include "service_log.h"

#include <windows.h>

#include <string>
#include <initializer_list>

// What the host tells the Application log (source zembrali, the IDs of
// zembrali_events.mc), beside its own log: its start with PM2's saved list,
// PM2 ending and started again after a pause, PM2 that cannot be started and
// is tried again after a pause, its stop. An event that Windows does not take is noted in the host's log, when it
// has one.
class HostEvents {
public:
    HostEvents() = default;
    explicit HostEvents(const ServiceLog& log) : log_(&log) {}

    void ServiceStarted() const;
    void Pm2Ended(DWORD pauseMilliseconds) const;
    void Pm2RunningAgain() const;
    void Pm2DidNotStart(const std::wstring& reason, DWORD pauseMilliseconds) const;
    void ServiceStopped() const;
    void ServiceDidNotStart(const std::wstring& reason) const;

private:
    void Report(DWORD eventId, std::initializer_list<std::wstring> strings = {}) const;

    const ServiceLog* log_ = nullptr;
};
