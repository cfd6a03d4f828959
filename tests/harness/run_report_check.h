#pragma once

// What a run of the installer leaves for Windows' own tools, a deployment tool
// and support, as a test expects it: its one event (among the installer's
// IDs) and the installation's record.

#include "cashier_pc.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

struct ExpectedRunReport {
    DWORD eventId = 0;                      // as Event Viewer shows it
    WORD eventType = 0;                     // EVENTLOG_INFORMATION_TYPE, ...
    std::vector<std::string> eventStrings;  // its inserts, in order
    std::string eventText;                  // as Event Viewer shows it
    // The record: the run's outcome, and the version and commit of the service
    // that runs.
    std::string outcome;
    std::string serviceVersion;
    std::string serviceCommit;
};

// The time now in UTC as the record writes it: "2025-06-01T10:20:30Z".
std::string UtcNow();

// The installer reported the run after the mark with exactly one event, the
// one expected, and the record holds the installer's version, the values
// expected and a time from startedAt (UtcNow() before the run) on; neither the
// account nor the token is in any of it. Says what it found otherwise.
::testing::AssertionResult ReportedTheRun(ULONGLONG mark, const std::string& startedAt,
                                          const ExpectedRunReport& expected);

// The installer's events after the mark (waiting a moment for the first).
std::vector<ReportedEvent> InstallerEventsSince(ULONGLONG mark);

// Whether a text holds the account, or the token in any of its forms.
bool HoldsTheCredentials(const std::string& text);
