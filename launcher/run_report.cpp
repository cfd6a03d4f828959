/*
 * After the script ends, merges its outcome into the stored installation record, then writes the
 * record, reports one Application-log event and updates the Apps & features entry. The record is
 * merged first, so the event names the merged version and commit. The record and the Apps entry
 * are written only for runs that reached step 3. Each failure is printed, and the later writes are
 * still tried.
 */
#include "run_report.h"

#include "apps_entry.h"
#include "console_output.h"
#include "event_log.h"
#include "folder_size.h"
#include "installation_record.h"
#include "number_text.h"
#include "product_identity.h"
#include "registered_service.h"
#include "zembrali_events.h"

#include <windows.h>

namespace {

const wchar_t kServiceFolder[] = L"C:\\app-folder";
const wchar_t kRemovalProgramName[] = L"zembrali-uninstall.exe";
const wchar_t kUnknown[] = L"tidak diketahui";

// Pads to two digits; for example, 7 becomes "07". The year in UtcTime is not padded.
std::wstring TwoDigits(unsigned value) { return (value < 10 ? L"0" : L"") + DecimalDigits(value); }

// Now, in UTC: "2025-06-01T10:20:30Z".
std::wstring UtcTime()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return DecimalDigits(now.wYear) + L"-" + TwoDigits(now.wMonth) + L"-" + TwoDigits(now.wDay) + L"T" +
           TwoDigits(now.wHour) + L":" + TwoDigits(now.wMinute) + L":" + TwoDigits(now.wSecond) + L"Z";
}

std::wstring OutcomeName(const RunOutcome& outcome)
{
    switch (outcome.kind) {
    case RunOutcome::Kind::kInstalled:
        return L"installed";
    case RunOutcome::Kind::kUpdated:
        return L"updated";
    case RunOutcome::Kind::kRolledBack:
        return L"rolled-back";
    case RunOutcome::Kind::kFailed:
        break;
    }
    // Reached only for kFailed. For example, a failure at step 2 gives "failed-at-step-2".
    return L"failed-at-step-" + DecimalDigits(static_cast<unsigned long>(outcome.step));
}

std::wstring OrUnknown(const std::wstring& text) { return text.empty() ? kUnknown : text; }

// The run's event; for a failed run, with the version that was installed.
bool ReportTheRunsEvent(const RunOutcome& outcome, const InstallationRecord& record, std::wstring& errorText)
{
    const std::wstring version = OrUnknown(record.serviceVersion);
    const std::wstring commit = OrUnknown(record.serviceCommit);
    switch (outcome.kind) {
    case RunOutcome::Kind::kInstalled:
        return event_log::Report(EVENT_RUN_INSTALLED, {version, commit, kInstallerVersion}, errorText);
    case RunOutcome::Kind::kUpdated:
        return event_log::Report(EVENT_RUN_UPDATED, {version, commit, kInstallerVersion}, errorText);
    case RunOutcome::Kind::kRolledBack:
        return event_log::Report(EVENT_RUN_ROLLED_BACK, {version, commit, kInstallerVersion}, errorText);
    case RunOutcome::Kind::kFailed:
        break;
    }
    const std::wstring step = DecimalDigits(static_cast<unsigned long>(outcome.step));
    // When the record has neither a version nor a commit, the event carries only the step and the
    // installer version.
    if (record.serviceVersion.empty() && record.serviceCommit.empty()) {
        return event_log::Report(EVENT_RUN_FAILED_NOTHING_INSTALLED, {step, kInstallerVersion}, errorText);
    }
    return event_log::Report(EVENT_RUN_FAILED, {step, version, commit, kInstallerVersion}, errorText);
}

// The entry, where the service is registered and its folder holds the removal
// program; nothing to do otherwise.
bool UpdateAppsEntry(const InstallationRecord& record, std::wstring& errorText)
{
    std::wstring serviceHome;
    std::wstring notRegistered;
    // A service that is not registered is not an error; its error text is discarded.
    if (!ReadRegisteredServiceFolder(serviceHome, notRegistered)) {
        return true;
    }
    AppsEntry entry;
    entry.removalProgram = serviceHome + L"\\" + kRemovalProgramName;
    // A missing removal program means no entry, and still counts as success.
    if (GetFileAttributesW(entry.removalProgram.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    entry.displayVersion = record.serviceVersion;
    entry.installLocation = kServiceFolder;
    // Both folders' sizes are summed and rounded up to whole kilobytes. For example, 1025 bytes
    // gives 2. The result is capped at MAXDWORD.
    const ULONGLONG kilobytes = (FolderBytes(kServiceFolder) + FolderBytes(serviceHome) + 1023) / 1024;
    entry.estimatedSizeKb = kilobytes > MAXDWORD ? MAXDWORD : static_cast<DWORD>(kilobytes);
    return WriteAppsEntry(entry, errorText);
}

}  // namespace

void ReportTheRun(const RunOutcome& outcome)
{
    InstallationRecord record = ReadInstallationRecord();
    // A failed run keeps the version and commit already recorded, so the record and the event name
    // what was installed before.
    if (outcome.kind != RunOutcome::Kind::kFailed) {
        record.serviceVersion = outcome.serviceVersion;
        record.serviceCommit = outcome.serviceCommit;
    }
    record.installerVersion = kInstallerVersion;
    record.lastRunOutcome = OutcomeName(outcome);
    record.lastRunTime = UtcTime();

    std::wstring errorText;
    if (outcome.ReachedTheServiceSteps() && !WriteInstallationRecord(record, errorText)) {
        WriteStandardOutputLine(L"[\u26A0] Catatan instalasi tidak bisa ditulis: " + errorText);
    }
    if (!ReportTheRunsEvent(outcome, record, errorText)) {
        WriteStandardOutputLine(L"[\u26A0] Hasil instalasi tidak bisa dicatat di Event Log: " + errorText);
    }
    if (outcome.ReachedTheServiceSteps() && !UpdateAppsEntry(record, errorText)) {
        WriteStandardOutputLine(L"[\u26A0] Entri Apps & features tidak bisa ditulis: " + errorText);
    }
}
