#pragma once

#include <windows.h>

#include <string>

// The bytes of every file below the folder (nothing for a folder that is not
// there); a link inside it is not followed, what it points to counts elsewhere.
ULONGLONG FolderBytes(const std::wstring& folder);
