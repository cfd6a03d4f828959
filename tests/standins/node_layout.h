#pragma once

// Node.js 20.20.2 as its Windows Installer package lays it out: the folder
// %ProgramFiles%\nodejs (node.exe, npm and npx with their command scripts, and
// npm itself under node_modules), that folder on the system's PATH and npm's
// folder of global commands, %APPDATA%\npm, on the user's PATH in the registry.

#include <windows.h>

#include <string>

namespace standin {

// Where the system's and the user's PATH live in the registry.
inline constexpr const wchar_t* kSystemEnvironmentKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr const wchar_t* kUserEnvironmentKey = L"Environment";

// Copies the Node.js folder of the test world's programs to
// <programFiles>\nodejs and enters the PATH entries.
bool LayOutNodeJs(const std::wstring& layout, const std::wstring& programFiles, const std::wstring& appData);

// Appends a folder to a PATH value in the registry, unless it is there already.
bool AddToRegistryPath(HKEY root, const wchar_t* key, const std::wstring& folder);
// The entries of a PATH value in the registry, as stored.
std::wstring RegistryPath(HKEY root, const wchar_t* key);
// Removes every entry that lies below the folder.
bool RemoveFromRegistryPath(HKEY root, const wchar_t* key, const std::wstring& below);

}  // namespace standin
