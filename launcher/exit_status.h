#pragma once

#include <windows.h>

#include <string>

// "exit status " and the code: in decimal, or as "0x" and lowercase hexadecimal
// digits for codes of 65536 or more (NTSTATUS values such as 0xc000013a).
std::wstring ExitStatusText(DWORD exitCode);
