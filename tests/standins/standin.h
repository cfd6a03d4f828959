#pragma once

// What every stand-in of the test PC shares: where the PC's state lives, how a
// call is recorded, how a call that the stand-in does not understand is refused.
//
// The state lives in the folder named by TESTPC_WORLD. Each call appends one line
// to calls.log there: the tool's name, the working directory and the arguments,
// separated by tabs. A refused call adds a line that starts with "REFUSED", prints
// why to standard error and exits with 99, so that a test fails when the script
// sends something the stand-in was not written for.

#include <string>
#include <vector>

namespace standin {

// Records the call and returns the arguments (without argument 0).
std::vector<std::wstring> RecordCall(const wchar_t* tool, int argc, wchar_t** argv);

[[noreturn]] void Refuse(const wchar_t* tool, const std::wstring& why);

// A path inside the PC's state folder.
std::wstring WorldPath(const std::wstring& name);

// The content of a setting file in the state folder, trimmed; empty when missing.
std::string ReadSetting(const std::wstring& name);
bool HasSetting(const std::wstring& name);

std::string ReadFileBytes(const std::wstring& path, bool& ok);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool AppendLine(const std::wstring& path, const std::string& line);

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

std::wstring EnvironmentValue(const wchar_t* name);
std::wstring CurrentDirectory();
bool IsExistingFile(const std::wstring& path);
bool IsExistingDirectory(const std::wstring& path);
// Creates the folder and any missing parents.
bool CreateDirectories(const std::wstring& path);

// The lines of a text, split at line feeds, without their line ends; a last line
// without a line feed counts too.
std::vector<std::string> SplitLines(const std::string& text);
// The fields of a line, split at every separator.
std::vector<std::wstring> SplitFields(const std::wstring& line, wchar_t separator);

struct DirectoryEntry {
    std::wstring name;
    bool isDirectory = false;
};
// The entries of a folder, without "." and "..".
std::vector<DirectoryEntry> DirectoryEntries(const std::wstring& folder);
// Copies a folder with all it holds; files already at the target are replaced.
bool CopyTree(const std::wstring& from, const std::wstring& to);
// The same for a tree that nobody writes to, such as installed programs: its
// files are hard links to the source where the file system allows it. A file
// already at the target is removed first, never written through.
bool LinkTree(const std::wstring& from, const std::wstring& to);

// The commit that the Git server's repository stands at: a SHA-1 digest of
// the files of its fixture folder (their relative paths and bytes), in 40
// lowercase hexadecimal digits as Git names a commit. Another fixture has
// another commit.
std::string CommitOfTree(const std::wstring& folder);

void WriteOut(const std::string& bytes);
void WriteErr(const std::string& bytes);

bool EqualsIgnoringCase(const std::wstring& left, const std::wstring& right);

}  // namespace standin
