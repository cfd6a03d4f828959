#pragma once

#include <string>

// The record of the installation, for a deployment tool's detection rule
// (Intune, Configuration Manager, PDQ) and for support: which installer ran
// last, which version of the service runs, and how the last run ended. It lies
// under HKLM\SOFTWARE\zembrali and holds no credential.
inline constexpr wchar_t kInstallationRecordKey[] = L"SOFTWARE\\zembrali";

struct InstallationRecord {
    std::wstring installerVersion;  // InstallerVersion: "1.2.0"
    std::wstring serviceVersion;    // ServiceVersion: the service's package.json
    std::wstring serviceCommit;     // ServiceCommit: its commit, 40 hexadecimal digits
    std::wstring lastRunOutcome;    // LastRunOutcome: installed, updated, rolled-back, failed-at-step-<n>
    std::wstring lastRunTime;       // LastRunTime: UTC, "2025-06-01T10:20:30Z"
};

// The record as it stands; every value that is not there is empty.
InstallationRecord ReadInstallationRecord();
// Writes every value of the record; the service's version and commit only when
// known, so that a run that changes nothing of what runs keeps them.
bool WriteInstallationRecord(const InstallationRecord& record, std::wstring& errorText);
