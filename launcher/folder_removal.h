#pragma once

#include <string>

// Removes a folder with everything in it (links themselves, never what they
// point to). Whatever cannot be removed now, a program still running from it,
// is marked for removal at the next start of Windows, and so is the folder
// then. The results are not reported: nothing is left that anyone else can
// change.
void RemoveFolderNowOrAtRestart(const std::wstring& folder);
