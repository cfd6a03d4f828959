/*
 * Asks Windows for an error's message in its own buffer, copies and frees it, and trims the line
 * end.
 */
#include "system_error.h"

#include "number_text.h"

std::wstring SystemErrorText(DWORD errorCode)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        // For example, code 5 gives Win32 error 0x00000005.
        return L"Win32 error 0x" + HexDigits(errorCode, 8);
    }
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return text;
}
