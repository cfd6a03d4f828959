#pragma once

#include <windows.h>

#include <string>

// Starts a program on the caller's console with the caller's own standard input,
// output and error, environment and current directory, and waits until it ends.
// Returns true and the exit code, or false and an error text naming the program
// and the system's reason.
bool RunAndWait(const std::wstring& programPath, const std::wstring& commandLine, DWORD& exitCode,
                std::wstring& errorText);
