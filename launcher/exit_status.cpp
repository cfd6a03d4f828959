/*
 * Formats an exit code: codes of 65536 and above in hexadecimal, smaller ones in decimal.
 */
#include "exit_status.h"

#include "number_text.h"

std::wstring ExitStatusText(DWORD exitCode)
{
    const std::wstring code = exitCode >= 0x10000 ? L"0x" + HexDigits(exitCode) : DecimalDigits(exitCode);
    return L"exit status " + code;
}
