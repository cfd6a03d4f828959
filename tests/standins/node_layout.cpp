#include "node_layout.h"

#include "standin.h"

#include <vector>

namespace standin {

namespace {

const wchar_t kPathValue[] = L"Path";

bool WriteRegistryPath(HKEY root, const wchar_t* key, const std::wstring& path)
{
    HKEY opened = nullptr;
    // The handle asks only for KEY_SET_VALUE, since the value is written and never read through
    // it; a missing key is created.
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The byte count includes the terminating null: a 10-character path gives 22 bytes.
    const LSTATUS status =
        RegSetValueExW(opened, kPathValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::wstring RegistryPath(HKEY root, const wchar_t* key)
{
    DWORD size = 0;
    // The first call only asks for the size in bytes; RRF_NOEXPAND keeps %VAR% references as
    // stored, so a later rewrite keeps them unexpanded.
    if (RegGetValueW(root, key, kPathValue, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        // A missing key or value reads as an empty PATH.
        return {};
    }
    // The spare zeroed element guarantees a terminator for the conversion to std::wstring below.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, key, kPathValue, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                     data.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    return data.data();
}

bool AddToRegistryPath(HKEY root, const wchar_t* key, const std::wstring& folder)
{
    const std::wstring path = RegistryPath(root, key);
    for (const std::wstring& entry : SplitFields(path, L';')) {
        // Entries are compared whole and without regard to case, so C:\Node matches c:\node but
        // not c:\node\.
        if (EqualsIgnoringCase(entry, folder)) {
            return true;
        }
    }
    // An empty PATH becomes just the folder, so no leading semicolon is written.
    return WriteRegistryPath(root, key, path.empty() ? folder : path + L";" + folder);
}

bool RemoveFromRegistryPath(HKEY root, const wchar_t* key, const std::wstring& below)
{
    const std::wstring path = RegistryPath(root, key);
    std::wstring kept;
    bool removed = false;
    for (const std::wstring& entry : SplitFields(path, L';')) {
        // Empty entries are dropped but do not count as a removal, so a PATH whose only change
        // would be stray semicolons is not rewritten.
        if (entry.empty() || StartsWithIgnoringCase(entry, below)) {
            removed = removed || !entry.empty();
            continue;
        }
        kept += (kept.empty() ? L"" : L";") + entry;
    }
    // When no entry matched, the value is left untouched and the call succeeds.
    return !removed || WriteRegistryPath(root, key, kept);
}

bool LayOutNodeJs(const std::wstring& layout, const std::wstring& programFiles, const std::wstring& appData)
{
    const std::wstring folder = programFiles + L"\\nodejs";
    return LinkTree(layout, folder) &&
           AddToRegistryPath(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, folder + L"\\") &&
           AddToRegistryPath(HKEY_CURRENT_USER, kUserEnvironmentKey, appData + L"\\npm");
}

}  // namespace standin
