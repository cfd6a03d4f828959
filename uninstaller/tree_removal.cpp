/*
 * Deletes a folder tree depth-first and lists what stayed. RemoveFolder puts the path in long-path
 * form, reads its attributes and hands it to RemoveEntry. RemoveEntry clears read-only before
 * deleting, deletes files other than the excepted one, empties each real folder before removing
 * it, and passes up whether anything below stayed. Listed paths drop the prefix again.
 */
#include "tree_removal.h"

#include <windows.h>

namespace {

const wchar_t kLongPathPrefix[] = L"\\\\?\\";

std::wstring LongPath(const std::wstring& path)
{
    // Adds the prefix only when the path does not already start with it, e.g. C:\app becomes
    // \\?\C:\app, so paths of any length reach the file calls.
    return path.rfind(kLongPathPrefix, 0) == 0 ? path : kLongPathPrefix + path;
}

// Drops the four prefix characters. This assumes the path was made by LongPath.
std::wstring ShownPath(const std::wstring& longPath) { return longPath.substr(4); }

// Reads the error of the call just made, so it must come right after the failing call. An entry
// that is already gone counts as removed.
bool IsGone()
{
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether anything below stayed.
bool RemoveEntry(const std::wstring& path, DWORD attributes, const std::wstring& except, std::vector<std::wstring>& left)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // Both paths carry the prefix and are compared case-insensitively. The excepted file
        // stays, and returning true keeps every folder above it.
        if (CompareStringOrdinal(path.c_str(), -1, except.c_str(), -1, TRUE) == CSTR_EQUAL) {
            return true;
        }
        if (!DeleteFileW(path.c_str()) && !IsGone()) {
            left.push_back(ShownPath(path));
            return true;
        }
        return false;
    }
    bool somethingStayed = false;
    // A junction or symbolic link is never entered. It falls through to RemoveDirectoryW, which
    // removes the link alone.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    // The call stands before the ||, so every child is tried even after an earlier
                    // one stayed.
                    somethingStayed = RemoveEntry(path + L"\\" + name, found.dwFileAttributes, except, left) ||
                                      somethingStayed;
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    // A folder that still holds something is not tried and not listed. Only the entries that
    // stayed are listed.
    if (somethingStayed) {
        return true;
    }
    if (!RemoveDirectoryW(path.c_str()) && !IsGone()) {
        left.push_back(ShownPath(path));
        return true;
    }
    return false;
}

}  // namespace

void RemoveFolder(const std::wstring& folder, const std::wstring& except, std::vector<std::wstring>& left)
{
    const std::wstring path = LongPath(folder);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing folder counts as removed. Any other failure lists the folder as the caller gave
    // it.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!IsGone()) {
            left.push_back(folder);
        }
        return;
    }
    RemoveEntry(path, attributes, except.empty() ? std::wstring() : LongPath(except), left);
}
