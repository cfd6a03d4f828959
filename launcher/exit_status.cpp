#include "exit_status.h"

#include <cwchar>

std::wstring ExitStatusText(DWORD exitCode)
{
    wchar_t digits[16];
    if (exitCode >= 0x10000) {
        std::swprintf(digits, sizeof digits / sizeof digits[0], L"0x%lx", static_cast<unsigned long>(exitCode));
    } else {
        std::swprintf(digits, sizeof digits / sizeof digits[0], L"%lu", static_cast<unsigned long>(exitCode));
    }
    return std::wstring(L"exit status ") + digits;
}
