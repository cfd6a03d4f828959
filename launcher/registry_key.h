#pragma once

#include <windows.h>

#include <string>

// One key of the machine's registry (HKEY_LOCAL_MACHINE, its 64-bit view),
// opened for writing its values; closed when it goes out of scope. Each call
// returns false and an error text naming the key or value and the system's
// reason when it fails.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens the key, making it and any missing parents first.
    bool Create(const std::wstring& path, std::wstring& errorText);
    bool SetText(const wchar_t* name, const std::wstring& value, std::wstring& errorText);
    bool SetNumber(const wchar_t* name, DWORD value, std::wstring& errorText);
    // Removes the value; one that is not there counts as removed.
    bool RemoveValue(const wchar_t* name, std::wstring& errorText);

    // A text value of a key, empty when the key or the value is not there.
    static std::wstring ReadText(const std::wstring& path, const wchar_t* name);

private:
    std::wstring Name(const wchar_t* value) const { return L"HKLM\\" + path_ + L" " + value; }

    HKEY key_ = nullptr;
    std::wstring path_;
};
