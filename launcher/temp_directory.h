#pragma once

#include <string>

// Asks the system for the user's temporary directory (GetTempPathW). Returns true
// and the directory, or false and an error text that names the call and the
// system's reason.
bool QueryTempDirectory(std::wstring& directory, std::wstring& errorText);

// Joins a directory and a file name with exactly one path separator.
std::wstring JoinPath(const std::wstring& directory, const std::wstring& fileName);
