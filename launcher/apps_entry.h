#pragma once

#include <windows.h>

#include <string>

// The installation's entry in Apps & features (Programs and Features), where an
// administrator sees it and removes it, under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\zembrali. Its
// commands are the removal program in the service's folder, as it is and quiet
// (for a deployment tool).
struct AppsEntry {
    std::wstring displayVersion;   // the service's version; none when none runs yet
    std::wstring installLocation;  // the folder of the receipt service
    DWORD estimatedSizeKb = 0;     // of that folder and the service's own
    std::wstring removalProgram;   // full path
};

bool WriteAppsEntry(const AppsEntry& entry, std::wstring& errorText);
