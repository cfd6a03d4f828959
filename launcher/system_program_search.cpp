// The program search on this PC: the process's own PATH, PATHEXT and current
// directory, and the files on its disks.

#include "program_search.h"

#include "unique_handle.h"

#include <windows.h>

namespace {

// Retries with the size the system asks for: a 300-character PATH first returns 301, its size with
// the terminator, the buffer grows to 301 and the second call returns 300. A variable that is
// missing or empty gives an empty text.
std::wstring EnvironmentValue(const wchar_t* name)
{
    std::wstring value(256, L'\0');
    for (;;) {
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

// Should the directory grow between the two calls, the second returns a needed size rather than a
// count written, and the result is empty.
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

class DiskFileProbe final : public FileProbe {
public:
    bool IsFile(const std::wstring& path) const override
    {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    // Equal volume serial number and file index mean one file under two spellings, such as another
    // letter case; a path that cannot be opened makes them differ.
    bool AreSameFile(const std::wstring& left, const std::wstring& right) const override
    {
        BY_HANDLE_FILE_INFORMATION leftInfo{};
        BY_HANDLE_FILE_INFORMATION rightInfo{};
        return Identify(left, leftInfo) && Identify(right, rightInfo) &&
               leftInfo.dwVolumeSerialNumber == rightInfo.dwVolumeSerialNumber &&
               leftInfo.nFileIndexHigh == rightInfo.nFileIndexHigh &&
               leftInfo.nFileIndexLow == rightInfo.nFileIndexLow;
    }

private:
    static bool Identify(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)
    {
        // Access 0 reads only the file's information, and FILE_FLAG_BACKUP_SEMANTICS lets folders
        // open too.
        const UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file.IsValid() && GetFileInformationByHandle(file.Get(), &info);
    }
};

}  // namespace

bool FindProgramOnSearchPath(const std::wstring& name, std::wstring& fullPath, std::wstring& errorText)
{
    // Read at each call, so environment changes this process has just made count.
    const SearchPlaces places{EnvironmentValue(L"PATH"), EnvironmentValue(L"PATHEXT"), CurrentDirectory()};
    return FindProgram(name, places, DiskFileProbe(), fullPath, errorText);
}
