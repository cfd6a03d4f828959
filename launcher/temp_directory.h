#pragma once

#include <windows.h>

#include <string>

// Asks the system for the user's temporary directory (GetTempPathW).
// Returns ERROR_SUCCESS and the directory, or the error code.
DWORD QueryTempDirectory(std::wstring& directory);

// Joins a directory and a file name with exactly one path separator.
std::wstring JoinPath(const std::wstring& directory, const std::wstring& fileName);
