/*
 * Adds up the sizes of the files below a folder, recursing into subfolders and skipping links; a
 * folder that cannot be searched counts zero.
 */
#include "folder_size.h"

ULONGLONG FolderBytes(const std::wstring& folder)
{
    ULONGLONG bytes = 0;
    WIN32_FIND_DATAW found;
    // The long-path form: npm's trees go past MAX_PATH.
    const std::wstring prefixed = folder.rfind(L"\\\\?\\", 0) == 0 ? folder : L"\\\\?\\" + folder;
    const HANDLE search = FindFirstFileExW((prefixed + L"\\*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            bytes += FolderBytes(prefixed + L"\\" + name);
        } else {
            // The size comes in two 32-bit halves: a high part of 1 and a low part of 0 give
            // 4294967296 bytes.
            bytes += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return bytes;
}
