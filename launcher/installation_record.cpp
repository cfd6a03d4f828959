/*
 * Reads and writes the installation record's values in one registry key. A value that is not there
 * reads as empty. Writing stops at the first value that fails and keeps that failure's error text.
 */
#include "installation_record.h"

#include "registry_key.h"

InstallationRecord ReadInstallationRecord()
{
    InstallationRecord record;
    // ReadText gives an empty text for a value that is missing.
    record.installerVersion = RegistryKey::ReadText(kInstallationRecordKey, L"InstallerVersion");
    record.serviceVersion = RegistryKey::ReadText(kInstallationRecordKey, L"ServiceVersion");
    record.serviceCommit = RegistryKey::ReadText(kInstallationRecordKey, L"ServiceCommit");
    record.lastRunOutcome = RegistryKey::ReadText(kInstallationRecordKey, L"LastRunOutcome");
    record.lastRunTime = RegistryKey::ReadText(kInstallationRecordKey, L"LastRunTime");
    return record;
}

bool WriteInstallationRecord(const InstallationRecord& record, std::wstring& errorText)
{
    RegistryKey key;
    // An empty service version or commit is skipped rather than written, so the stored one stays;
    // the other values are written even when empty.
    if (!key.Create(kInstallationRecordKey, errorText) ||
        !key.SetText(L"InstallerVersion", record.installerVersion, errorText) ||
        (!record.serviceVersion.empty() && !key.SetText(L"ServiceVersion", record.serviceVersion, errorText)) ||
        (!record.serviceCommit.empty() && !key.SetText(L"ServiceCommit", record.serviceCommit, errorText)) ||
        !key.SetText(L"LastRunOutcome", record.lastRunOutcome, errorText) ||
        !key.SetText(L"LastRunTime", record.lastRunTime, errorText)) {
        return false;
    }
    return true;
}
