#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The events that programs of the test world reported to the Event Log. Wine
// keeps no Event Log: its ReportEventW writes a fixme line of the advapi channel
// with the event's type and ID, then each of its strings on the eventlog
// channel, to the Linux standard error that every Wine program inherits; the
// prefix's services (the Windows services among them) and the test programs
// with all they start write there to the prefix's debug log
// (tests/wine/debug-channels.sh), which TEST_WINE_DEBUG_LOG names.
struct ReportedEvent {
    std::wstring source;   // as the program registered it (RegisterEventSourceW)
    WORD type = 0;         // EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE, ...
    DWORD id = 0;          // the whole ID of its message, severity bits included
    std::vector<std::wstring> strings;

    // The ID as Event Viewer and Get-WinEvent show it.
    DWORD EventId() const { return id & 0xFFFF; }
};

// Where the prefix's debug log stands now: the events reported from here on
// are those after this mark.
ULONGLONG EventLogMark();
// The events reported after the mark, in the order they were written; each
// process writes its own in the order it reported them.
std::vector<ReportedEvent> EventsReportedSince(ULONGLONG mark);

// The event's text as Event Viewer shows it: the message of its ID in the
// message file that the source's registration under
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application names, its
// inserts filled with the event's strings, without the line end. Empty when
// the source has no message file or the file no message for the ID.
std::wstring EventText(const ReportedEvent& event);
// The message file that the source's registration names, expanded; empty
// when there is none.
std::wstring EventMessageFile(const std::wstring& source);

// One line per event, for a failure message.
std::string EventsText(const std::vector<ReportedEvent>& events);
