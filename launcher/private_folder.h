#pragma once

#include "unique_handle.h"

#include <string>
#include <string_view>
#include <vector>

// The launcher's own folder for one run, in the temporary directory: a new
// folder with a name of its own, made with a list that lets only the
// administrators and the system change it (AdminOnlySecurity), so that nothing
// made there beforehand, by anyone, is ever used. The files that the script
// runs or reads are written there as new files and then held open without write
// or delete sharing until the folder goes: nothing changes them while cmd reads
// them as it goes.
class PrivateFolder {
public:
    PrivateFolder() = default;
    // Removes the folder with all it holds, what the script put there as well;
    // what a program still uses (a Zadig left open) goes at the next start of
    // Windows.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes the folder in the directory given. Returns false and an error text
    // that names the operation, the path and the system's reason.
    bool Create(const std::wstring& parentDirectory, std::wstring& errorText);

    // Writes the bytes as a new file of that name and holds it open. Returns
    // false and an error text that names the operation, the path and the reason.
    bool AddFile(const std::wstring& fileName, std::string_view bytes, std::wstring& errorText);

    // Makes an empty new file of that name for the script to write into, and
    // does not hold it: the folder's list keeps it the administrators' and the
    // system's. Returns false and an error text as AddFile does.
    bool AddFileForTheScript(const std::wstring& fileName, std::wstring& errorText);

    // The folder's full path, without a trailing backslash.
    const std::wstring& Path() const { return path_; }
    std::wstring PathOf(const std::wstring& fileName) const { return path_ + L"\\" + fileName; }

private:
    std::wstring path_;
    std::vector<UniqueHandle> heldFiles_;
};
