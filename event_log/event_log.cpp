#include "event_log.h"

#include "system_error.h"

#include <vector>

namespace {

// The event source's handle, deregistered when it goes out of scope.
class EventSource {
public:
    EventSource() : handle_(RegisterEventSourceW(nullptr, event_log::kSource)) {}
    ~EventSource()
    {
        if (handle_ != nullptr) {
            DeregisterEventSource(handle_);
        }
    }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// The two top bits of a message's ID are its severity.
WORD EventType(DWORD eventId)
{
    switch (eventId >> 30) {
    case 3:
        return EVENTLOG_ERROR_TYPE;
    case 2:
        return EVENTLOG_WARNING_TYPE;
    case 1:
        return EVENTLOG_INFORMATION_TYPE;
    default:
        return EVENTLOG_SUCCESS;
    }
}

}  // namespace

bool event_log::Report(DWORD eventId, std::initializer_list<std::wstring> strings, std::wstring& errorText)
{
    // Opened for each event: the host and the installer report a few a day.
    const EventSource source;
    if (source.Get() == nullptr) {
        errorText = L"RegisterEventSource: " + SystemErrorText(GetLastError());
        return false;
    }
    std::vector<LPCWSTR> texts;
    for (const std::wstring& text : strings) {
        texts.push_back(text.c_str());
    }
    if (!ReportEventW(source.Get(), EventType(eventId), 0, eventId, nullptr, static_cast<WORD>(texts.size()), 0,
                      texts.empty() ? nullptr : texts.data(), nullptr)) {
        errorText = L"ReportEvent: " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}
