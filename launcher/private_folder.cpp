/*
 * Makes a new, randomly named folder under a given directory, with a security descriptor from
 * AdminOnlySecurity, then fills it with files that are written as new and kept open. Create must
 * succeed first, because PathOf, and so AddFile and AddFileForTheScript, build on path_. The read
 * handles of AddFile's files live in heldFiles_ until destruction, where they are closed before
 * the folder is removed. An object whose Create never succeeded has an empty path_ and removes
 * nothing.
 */
#include "private_folder.h"

#include "admin_only_security.h"
#include "folder_removal.h"
#include "number_text.h"
#include "system_error.h"
#include "temp_directory.h"

#include <windows.h>
#include <ntsecapi.h>

namespace {

// Names are drawn at random; one that is taken (made by someone else first) is
// never used, and another is drawn.
constexpr int kNameAttempts = 8;

// Takes 64 random bits and writes the high and then the low 32-bit half through HexDigits with
// width 8, after the fixed prefix; if the system draw fails, no name is returned.
bool RandomName(std::wstring& name, std::wstring& errorText)
{
    unsigned long long value = 0;
    if (!RtlGenRandom(&value, sizeof value)) {
        errorText = L"RtlGenRandom: " + SystemErrorText(GetLastError());
        return false;
    }
    name = L"zembrali-installer-" + HexDigits(static_cast<DWORD>(value >> 32), 8) +
           HexDigits(static_cast<DWORD>(value), 8);
    return true;
}

bool WriteNewFile(const std::wstring& path, std::string_view bytes, std::wstring& errorText)
{
    // CREATE_NEW: a file that is there already is never written through.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.IsValid()) {
        errorText = L"membuat file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    const DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes.data(), size, &written, nullptr)) {
        errorText = L"menulis file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    // A write that succeeds but stores fewer bytes than asked is reported as a full disk.
    if (written != size) {
        errorText = L"menulis file " + path + L": " + SystemErrorText(ERROR_HANDLE_DISK_FULL);
        return false;
    }
    return true;
}

}  // namespace

bool PrivateFolder::Create(const std::wstring& parentDirectory, std::wstring& errorText)
{
    AdminOnlySecurity security;
    if (!security.Build(errorText)) {
        return false;
    }
    // Only ERROR_ALREADY_EXISTS leads to another draw; any other error ends the call at once.
    // After eight taken names the call returns false, with the last "already exists" text.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::wstring name;
        if (!RandomName(name, errorText)) {
            return false;
        }
        const std::wstring path = JoinPath(parentDirectory, name);
        // The descriptor is applied as the directory is created, and CreateDirectoryW fails on an
        // existing directory, so a folder made beforehand is never adopted.
        if (CreateDirectoryW(path.c_str(), security.Attributes())) {
            path_ = path;
            return true;
        }
        const DWORD error = GetLastError();
        errorText = L"membuat folder " + path + L": " + SystemErrorText(error);
        if (error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

bool PrivateFolder::AddFile(const std::wstring& fileName, std::string_view bytes, std::wstring& errorText)
{
    // WriteNewFile closes its writing handle before returning, so the file is reopened here for
    // reading, with read sharing only.
    const std::wstring path = PathOf(fileName);
    if (!WriteNewFile(path, bytes, errorText)) {
        return false;
    }
    // Readers may share it (cmd, node, copy); nobody may write, rename or delete
    // it while it is held. Opening fails if anyone opened it for writing meanwhile.
    UniqueHandle held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.IsValid()) {
        errorText = L"membuka file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    // Kept in heldFiles_ so the handle stays open until the destructor.
    heldFiles_.push_back(std::move(held));
    return true;
}

bool PrivateFolder::AddFileForTheScript(const std::wstring& fileName, std::wstring& errorText)
{
    // An empty view writes zero bytes. The file is not held, so the script can later open it for
    // writing.
    return WriteNewFile(PathOf(fileName), {}, errorText);
}

PrivateFolder::~PrivateFolder()
{
    if (path_.empty()) {
        return;
    }
    // The held handles deny delete sharing, so they are closed before the removal; otherwise their
    // files could not be deleted now.
    heldFiles_.clear();
    RemoveFolderNowOrAtRestart(path_);
}
