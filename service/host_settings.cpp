/*
 * Builds the host's settings from the folder of its own program and the NodeProgram value of the
 * service's Parameters key; every other path is that folder with a fixed tail.
 */
#include "host_settings.h"

#include "own_program_path.h"
#include "service_identity.h"
#include "system_error.h"

#include <windows.h>

namespace {

bool ReadRegistryText(const wchar_t* key, const wchar_t* value, std::wstring& text, std::wstring& errorText)
{
    DWORD size = 0;
    // The first call gives the size in bytes with the terminator, and one character more is
    // allotted: for C:\node\node.exe, 16 characters, size is 34, the buffer 18, and the second
    // call's 34 bytes trim to 17 characters, then to 16 without the null.
    LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
        if (status == ERROR_SUCCESS) {
            buffer.resize(size / sizeof(wchar_t));
            while (!buffer.empty() && buffer.back() == L'\0') {
                buffer.pop_back();
            }
            text = std::move(buffer);
        }
    }
    if (status != ERROR_SUCCESS) {
        errorText = L"HKLM\\" + std::wstring(key) + L" " + value + L": " + SystemErrorText(static_cast<DWORD>(status));
        return false;
    }
    // An empty value counts as missing.
    if (text.empty()) {
        errorText = L"HKLM\\" + std::wstring(key) + L" " + value + L" kosong";
        return false;
    }
    return true;
}

}  // namespace

bool ReadHostSettings(HostSettings& settings, std::wstring& errorText)
{
    std::wstring program;
    std::wstring folder;
    if (!ReadOwnProgram(program, folder, errorText) ||
        !ReadRegistryText(kServiceParametersKey, L"NodeProgram", settings.nodeProgram, errorText)) {
        return false;
    }
    settings.pm2Program = folder + L"\\npm\\node_modules\\pm2\\bin\\pm2";
    settings.pm2Home = folder + L"\\pm2";
    settings.workingDirectory = folder;
    settings.logFile = folder + L"\\zembrali-service.log";
    return true;
}
