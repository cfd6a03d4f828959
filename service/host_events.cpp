/*
 * Turns each host event into its Event Log ID and insertion strings, and notes in the host's log,
 * when one was given, an event the Event Log refuses.
 */
#include "host_events.h"

#include "event_log.h"
#include "number_text.h"
#include "zembrali_events.h"

void HostEvents::Report(DWORD eventId, std::initializer_list<std::wstring> strings) const
{
    std::wstring errorText;
    const bool reported = event_log::Report(eventId, strings, errorText);
    if (!reported && log_ != nullptr) {
        // The low 16 bits are the event's code, the number the Event Viewer shows.
        log_->Write(L"Event Log tidak menerima event " + DecimalDigits(eventId & 0xFFFF) + L": " + errorText);
    }
}

void HostEvents::ServiceStarted() const { Report(EVENT_SERVICE_STARTED); }

void HostEvents::Pm2Ended(DWORD pauseMilliseconds) const
{
    // The pause goes in whole seconds, truncated: 2500 ms gives 2.
    Report(EVENT_PM2_ENDED, {DecimalDigits(pauseMilliseconds / 1000)});
}

void HostEvents::Pm2RunningAgain() const { Report(EVENT_PM2_RUNNING_AGAIN); }

void HostEvents::Pm2DidNotStart(const std::wstring& reason, DWORD pauseMilliseconds) const
{
    Report(EVENT_PM2_DID_NOT_START, {reason, DecimalDigits(pauseMilliseconds / 1000)});
}

void HostEvents::ServiceStopped() const { Report(EVENT_SERVICE_STOPPED); }

void HostEvents::ServiceDidNotStart(const std::wstring& reason) const
{
    Report(EVENT_SERVICE_DID_NOT_START, {reason});
}
