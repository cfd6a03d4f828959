#pragma once

#include <string>

// Finds a program by name the way the launcher is allowed to run it: through the
// directories of PATH, trying each extension of PATHEXT.
//
// A program that would be found relative to the current directory is never
// returned: neither one reached through a relative PATH entry ("tools", "\dir",
// "C:dir"), nor one lying in the current directory itself (where CreateProcess
// would look first) unless it is the very file that the search path yields.

// What the search reads: the values of PATH and PATHEXT, and the current directory.
struct SearchPlaces {
    std::wstring path;
    std::wstring executableExtensions;
    std::wstring currentDirectory;
};

// How the search sees the disk.
class FileProbe {
public:
    virtual bool IsFile(const std::wstring& path) const = 0;
    // Whether two existing paths name the same file (one may be reached through a
    // link or another spelling).
    virtual bool AreSameFile(const std::wstring& left, const std::wstring& right) const = 0;

protected:
    ~FileProbe() = default;
};

// Returns true and the program's full path, or false and an error text that names
// the program and the reason.
bool FindProgram(const std::wstring& name, const SearchPlaces& places, const FileProbe& files,
                 std::wstring& fullPath, std::wstring& errorText);

// The same with this process's PATH, PATHEXT and current directory, on the disk.
bool FindProgramOnSearchPath(const std::wstring& name, std::wstring& fullPath, std::wstring& errorText);
