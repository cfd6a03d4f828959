/*
 * Gets this program's full path from Windows, growing the buffer until it fits, and splits off its
 * folder.
 */
#include "own_program_path.h"

#include "system_error.h"

#include <windows.h>

bool ReadOwnProgram(std::wstring& program, std::wstring& folder, std::wstring& errorText)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            errorText = L"GetModuleFileName: " + SystemErrorText(GetLastError());
            return false;
        }
        // A length equal to the buffer size means the path was cut. The buffer doubles, 260 to
        // 520, and the call is retried.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.assign(path.size() * 2, L'\0');
    }
    const std::size_t separator = path.find_last_of(L'\\');
    // Without a backslash there is no folder to return.
    if (separator == std::wstring::npos) {
        errorText = L"GetModuleFileName: " + path;
        return false;
    }
    program = path;
    folder = path.substr(0, separator);
    return true;
}
