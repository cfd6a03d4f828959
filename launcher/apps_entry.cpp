/*
 * Writes the values of the uninstall entry under one HKLM key as a single chain: each step runs
 * only if the one before it succeeded, so the first failure stops the rest and leaves its error
 * text. The install date is built from the local clock.
 */
#include "apps_entry.h"

#include "product_identity.h"
#include "registry_key.h"

namespace {

const wchar_t kEntryKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zembrali";

// "YYYYMMDD" of today, as Apps & features reads InstallDate.
std::wstring Today()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[9];
    const unsigned values[] = {now.wYear, now.wMonth, now.wDay};
    const unsigned widths[] = {4, 2, 2};
    unsigned at = 0;
    for (unsigned part = 0; part < 3; ++part) {
        unsigned value = values[part];
        for (unsigned digit = widths[part]; digit > 0; --digit) {
            // Each part is filled right to left within its width: a year of 2025 sets text[3] to
            // 5, text[2] to 2, text[1] to 0 and text[0] to 2, and a month of 6 becomes "06".
            text[at + digit - 1] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        }
        at += widths[part];
    }
    text[8] = L'\0';
    return text;
}

}  // namespace

bool WriteAppsEntry(const AppsEntry& entry, std::wstring& errorText)
{
    // Quoted so that a removal path with spaces stays one argument; the quiet command adds "
    // /quiet" after the closing quote.
    const std::wstring command = L"\"" + entry.removalProgram + L"\"";
    RegistryKey key;
    return key.Create(kEntryKey, errorText) && key.SetText(L"DisplayName", kProductDisplayName, errorText) &&
           (entry.displayVersion.empty() ? key.RemoveValue(L"DisplayVersion", errorText)
                                         : key.SetText(L"DisplayVersion", entry.displayVersion, errorText)) &&
           key.SetText(L"Publisher", kProductPublisher, errorText) &&
           key.SetText(L"InstallLocation", entry.installLocation, errorText) &&
           key.SetText(L"InstallDate", Today(), errorText) &&
           key.SetNumber(L"EstimatedSize", entry.estimatedSizeKb, errorText) &&
           key.SetText(L"UninstallString", command, errorText) &&
           key.SetText(L"QuietUninstallString", command + L" /quiet", errorText) &&
           key.SetNumber(L"NoModify", 1, errorText) && key.SetNumber(L"NoRepair", 1, errorText);
}
