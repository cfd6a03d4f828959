#include "registry_removal.h"

#include <windows.h>

void RemoveRegistryKeys(const std::vector<std::wstring>& keys, std::vector<std::wstring>& left)
{
    for (const std::wstring& key : keys) {
        // Given a subkey, RegDeleteTree removes it with all it holds.
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            left.push_back(L"HKLM\\" + key);
        }
    }
}
