/*
 * Deletes a folder tree depth first. Each entry is made writable, real subfolders are emptied
 * recursively, and anything that cannot be deleted now, including the folder itself, is scheduled
 * for deletion at the next start.
 */
#include "folder_removal.h"

#include <windows.h>

namespace {

// Removes now, or else at the next start of Windows. Returns whether it went now.
bool RemoveNowOrAtRestart(const std::wstring& path, bool isFolder)
{
    if (isFolder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) {
        return true;
    }
    // With no new name, this flag asks Windows to delete the path at the next start; the result of
    // the call is not checked.
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return false;
}

}  // namespace

void RemoveFolderNowOrAtRestart(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
                SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            }
            const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // A link to a folder is removed as an entry of its own, without entering it, so what
            // it points to is left untouched.
            if (isFolder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                RemoveFolderNowOrAtRestart(path);
            } else {
                RemoveNowOrAtRestart(path, isFolder);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveNowOrAtRestart(folder, true);
}
