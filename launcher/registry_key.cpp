/*
 * Wraps one HKEY_LOCAL_MACHINE key in the 64-bit view, opened for setting values, plus a static
 * reader that works from a path without an open key. Create must succeed before SetText, SetNumber
 * or RemoveValue, which all use key_. path_ is kept only so that Name can put the key into later
 * error texts.
 */
#include "registry_key.h"

#include "system_error.h"

RegistryKey::~RegistryKey()
{
    if (key_ != nullptr) {
        RegCloseKey(key_);
    }
}

bool RegistryKey::Create(const std::wstring& path, std::wstring& errorText)
{
    path_ = path;
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key_, nullptr);
    if (status != ERROR_SUCCESS) {
        // Cleared so that the destructor never closes a handle that was not opened.
        key_ = nullptr;
        errorText = L"HKLM\\" + path + L": " + SystemErrorText(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

bool RegistryKey::SetText(const wchar_t* name, const std::wstring& value, std::wstring& errorText)
{
    // The size counts the terminating null. For example, "1.0" is 4 characters, so 8 bytes are
    // written.
    const LSTATUS status = RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        errorText = Name(name) + L": " + SystemErrorText(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

bool RegistryKey::SetNumber(const wchar_t* name, DWORD value, std::wstring& errorText)
{
    const LSTATUS status =
        RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (status != ERROR_SUCCESS) {
        errorText = Name(name) + L": " + SystemErrorText(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

bool RegistryKey::RemoveValue(const wchar_t* name, std::wstring& errorText)
{
    const LSTATUS status = RegDeleteValueW(key_, name);
    // A value that is already missing counts as removed, so repeated removals succeed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        errorText = Name(name) + L": " + SystemErrorText(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

std::wstring RegistryKey::ReadText(const std::wstring& path, const wchar_t* name)
{
    DWORD size = 0;
    // The first call only learns the size in bytes. Any failure, a missing key or value included,
    // gives an empty string, so an empty value and an absent one look the same.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    // The buffer holds the reported bytes plus one spare character, and size is reset to the
    // buffer's full byte count for the second call.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                     text.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    // Trimmed to the bytes actually returned, then trailing nulls are dropped. For example, 8
    // bytes holding "1.0" and a null become "1.0".
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}
