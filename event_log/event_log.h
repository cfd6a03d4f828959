#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

// The Application log of Windows, where the host and the installer report under
// the source zembrali (Event Viewer, Get-WinEvent, the tools that forward
// events). The IDs and their texts are the message table's (zembrali_events.mc,
// the header zembrali_events.h), which the host's program carries; set-up
// registers it as the source's message file.
namespace event_log {

inline constexpr wchar_t kSource[] = L"zembrali";

// Reports one event: its type is the severity that the message table gives the
// ID (information, warning or error), and the strings fill the message's
// inserts %1, %2, ... in order. Returns false and an error text naming the call
// and the system's reason when Windows does not take it.
bool Report(DWORD eventId, std::initializer_list<std::wstring> strings, std::wstring& errorText);

}  // namespace event_log
