#include "program_search.h"

#include "unique_handle.h"

#include <windows.h>

#include <vector>
#include <cwctype>

namespace {

std::wstring EnvironmentValue(const wchar_t* name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.assign(length, L'\0');
    }
}

// Splits a ';'-separated list, dropping empty entries and the double quotes
// that may enclose an entry.
std::vector<std::wstring> SplitList(const std::wstring& list)
{
    std::vector<std::wstring> entries;
    std::wstring current;
    bool quoted = false;
    for (const wchar_t character : list) {
        if (character == L'"') {
            quoted = !quoted;
        } else if (character == L';' && !quoted) {
            if (!current.empty()) {
                entries.push_back(current);
            }
            current.clear();
        } else {
            current += character;
        }
    }
    if (!current.empty()) {
        entries.push_back(current);
    }
    return entries;
}

bool EqualsIgnoringCase(const std::wstring& left, const std::wstring& right)
{
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

std::vector<std::wstring> ExecutableExtensions()
{
    std::vector<std::wstring> extensions;
    for (std::wstring& extension : SplitList(EnvironmentValue(L"PATHEXT"))) {
        if (extension.front() != L'.') {
            extension.insert(extension.begin(), L'.');
        }
        for (wchar_t& character : extension) {
            character = static_cast<wchar_t>(std::towlower(character));
        }
        extensions.push_back(extension);
    }
    if (extensions.empty()) {
        extensions = {L".com", L".exe", L".bat", L".cmd"};
    }
    return extensions;
}

// The file names to try for a name: the name itself when it already carries an
// executable extension, then the name with each extension appended.
std::vector<std::wstring> CandidateNames(const std::wstring& name, const std::vector<std::wstring>& extensions)
{
    std::vector<std::wstring> candidates;
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) {
        const std::wstring extension = name.substr(dot);
        for (const std::wstring& known : extensions) {
            if (EqualsIgnoringCase(extension, known)) {
                candidates.push_back(name);
                break;
            }
        }
    }
    for (const std::wstring& extension : extensions) {
        candidates.push_back(name + extension);
    }
    return candidates;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring FindInDirectory(const std::wstring& directory, const std::vector<std::wstring>& candidates)
{
    for (const std::wstring& candidate : candidates) {
        std::wstring path = directory;
        if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
            path += L'\\';
        }
        path += candidate;
        if (IsExistingFile(path)) {
            return path;
        }
    }
    return {};
}

// Drive-absolute ("C:\...") or UNC ("\\server\share\...") paths only; "\dir" and
// "C:dir" depend on the current drive or directory and count as relative.
bool IsAbsolutePath(const std::wstring& path)
{
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
        return true;
    }
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

bool AreSameFile(const std::wstring& left, const std::wstring& right)
{
    auto identify = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file.IsValid() && GetFileInformationByHandle(file.Get(), &info);
    };
    BY_HANDLE_FILE_INFORMATION leftInfo{};
    BY_HANDLE_FILE_INFORMATION rightInfo{};
    return identify(left, leftInfo) && identify(right, rightInfo) &&
           leftInfo.dwVolumeSerialNumber == rightInfo.dwVolumeSerialNumber &&
           leftInfo.nFileIndexHigh == rightInfo.nFileIndexHigh && leftInfo.nFileIndexLow == rightInfo.nFileIndexLow;
}

std::wstring CurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) {
        return {};
    }
    std::wstring directory(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, directory.data());
    directory.resize(written < length ? written : 0);
    return directory;
}

}  // namespace

bool FindProgramOnSearchPath(const std::wstring& name, std::wstring& fullPath, std::wstring& errorText)
{
    const std::vector<std::wstring> candidates = CandidateNames(name, ExecutableExtensions());
    const std::wstring relativeRefusal = name + L": hanya ditemukan relatif terhadap direktori saat ini (";

    const std::wstring inCurrentDirectory = FindInDirectory(CurrentDirectory(), candidates);

    for (const std::wstring& directory : SplitList(EnvironmentValue(L"PATH"))) {
        const std::wstring found = FindInDirectory(directory, candidates);
        if (found.empty()) {
            continue;
        }
        if (!IsAbsolutePath(found)) {
            errorText = relativeRefusal + found + L"), tidak dijalankan";
            return false;
        }
        if (!inCurrentDirectory.empty() && !AreSameFile(inCurrentDirectory, found)) {
            errorText = relativeRefusal + inCurrentDirectory + L"), tidak dijalankan";
            return false;
        }
        fullPath = found;
        return true;
    }

    if (!inCurrentDirectory.empty()) {
        errorText = relativeRefusal + inCurrentDirectory + L"), tidak dijalankan";
        return false;
    }
    errorText = name + L": tidak ditemukan di PATH";
    return false;
}
