#pragma once

#include <windows.h>

#include <string>

// The system's own description of a Win32 error code, in the system's language,
// without the trailing line end. Falls back to the code in hexadecimal.
std::wstring SystemErrorText(DWORD errorCode);
