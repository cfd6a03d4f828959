/*
 * Finds the user's temporary directory and joins file names onto a directory.
 */
#include "temp_directory.h"

#include "system_error.h"

#include <windows.h>

bool QueryTempDirectory(std::wstring& directory, std::wstring& errorText)
{
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) {
            errorText = L"GetTempPath: " + SystemErrorText(GetLastError());
            return false;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            directory = std::move(buffer);
            return true;
        }
        // Too small a buffer makes GetTempPathW return the size it needs; one more character is
        // added before the retry.
        buffer.assign(length + 1, L'\0');
    }
}

std::wstring JoinPath(const std::wstring& directory, const std::wstring& fileName)
{
    // An empty directory leaves the bare file name.
    if (directory.empty() || directory.back() == L'\\' || directory.back() == L'/') {
        return directory + fileName;
    }
    return directory + L'\\' + fileName;
}
