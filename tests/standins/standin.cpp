#include "standin.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cwctype>

namespace standin {

namespace {

// The call log's name inside the world folder; RecordCall writes call lines to it and Refuse
// writes REFUSED lines.
const wchar_t kCallLog[] = L"calls.log";

// Only trailing CR, LF and spaces are cut, so a setting written as "abc\r\n" reads "abc"; leading
// blanks and tabs stay.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// WriteFile may write fewer bytes than asked, hence the loop; a failed or zero-byte write drops
// the rest silently.
void WriteAll(HANDLE handle, const std::string& bytes)
{
    const char* next = bytes.data();
    DWORD remaining = static_cast<DWORD>(bytes.size());
    while (remaining > 0) {
        DWORD written = 0;
        // Without the zero check, a write that makes no progress would loop forever.
        if (!WriteFile(handle, next, remaining, &written, nullptr) || written == 0) {
            return;
        }
        next += written;
        remaining -= written;
    }
}

}  // namespace

// The first call only measures and the second fills; the empty case is handled first so no zero
// length is ever passed. Because the length is given explicitly, no terminating NUL is counted or
// stored.
std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The first call returns the length with the terminating NUL, the second the count without it, so
// "C:\w" gives 5, then 4, and the NUL is cut. An unset and an empty variable both yield an empty
// string, and a value that grew between the calls also ends empty.
std::wstring EnvironmentValue(const wchar_t* name)
{
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), length);
    value.resize(written < length ? written : 0);
    return value;
}

// Same two-call pattern as EnvironmentValue: a second call that reports a larger size leaves the
// result empty.
std::wstring CurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, directory.data());
    directory.resize(written < length ? written : 0);
    return directory;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsExistingDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Parents are made first by recursion. "separator > 2" stops at the drive: for "C:\a\b" it
// recurses into "C:\a", whose separator at index 2 ends the recursion. ERROR_ALREADY_EXISTS counts
// as success for a folder made by another process meanwhile.
bool CreateDirectories(const std::wstring& path)
{
    if (IsExistingDirectory(path)) {
        return true;
    }
    const std::size_t separator = path.find_last_of(L'\\');
    if (separator != std::wstring::npos && separator > 2 && !CreateDirectories(path.substr(0, separator))) {
        return false;
    }
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Ordinal comparison with case ignored, independent of the locale.
bool EqualsIgnoringCase(const std::wstring& left, const std::wstring& right)
{
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// Exit 99 matches Refuse, so a PC without a world folder fails the test the same way.
std::wstring WorldPath(const std::wstring& name)
{
    const std::wstring world = EnvironmentValue(L"TESTPC_WORLD");
    if (world.empty()) {
        WriteErr("stand-in: TESTPC_WORLD is not set; this program only runs on the test PC\n");
        ExitProcess(99);
    }
    return world + L"\\" + name;
}

std::string ReadFileBytes(const std::wstring& path, bool& ok)
{
    ok = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes;
    char buffer[8192];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    ok = true;
    return bytes;
}

// CREATE_ALWAYS replaces an existing file; true only when one WriteFile call wrote every byte.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool AppendLine(const std::wstring& path, const std::string& line)
{
    // Several stand-ins may run at once (Zadig beside the script); retry while
    // another one holds the file.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // FILE_APPEND_DATA puts each line at the end; sharing only reading makes a second writer's
        // open fail, and it retries for up to 200 × 10 ms, about two seconds.
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const std::string bytes = line + "\n";
            DWORD written = 0;
            const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(file);
            return ok != FALSE;
        }
        Sleep(10);
    }
    return false;
}

// A missing file reads as empty, so callers cannot tell an absent setting from an empty one;
// HasSetting tells them apart.
std::string ReadSetting(const std::wstring& name)
{
    bool ok = false;
    return Trimmed(ReadFileBytes(WorldPath(name), ok));
}

bool HasSetting(const std::wstring& name)
{
    return IsExistingFile(WorldPath(name));
}

// "a\r\n\nb" gives "a", "", "b"; a text ending in a line feed adds no empty last line, and an
// empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (const char character : text) {
        if (character == '\n') {
            if (!current.empty() && current.back() == '\r') {
                current.pop_back();
            }
            lines.push_back(current);
            current.clear();
        } else {
            current += character;
        }
    }
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

// There is always one more field than separators: "a\t\tb" gives "a", "", "b", and an empty line
// gives one empty field.
std::vector<std::wstring> SplitFields(const std::wstring& line, wchar_t separator)
{
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == separator) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

std::vector<DirectoryEntry> DirectoryEntries(const std::wstring& folder)
{
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW found;
    // FindFirstFileW does not promise an order; callers that need one sort the entries.
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

namespace {

// The relative path and the bytes of every file below the folder, in the order
// of their names.
void AppendTreeContent(const std::wstring& folder, const std::wstring& relative, std::string& content)
{
    std::vector<DirectoryEntry> entries = DirectoryEntries(folder);
    // Sorted by code unit (case-sensitive) so that the digest does not depend on the order the
    // folder lists its entries.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& left, const DirectoryEntry& right) { return left.name < right.name; });
    for (const DirectoryEntry& entry : entries) {
        const std::wstring path = relative.empty() ? entry.name : relative + L"/" + entry.name;
        if (entry.isDirectory) {
            AppendTreeContent(folder + L"\\" + entry.name, path, content);
            continue;
        }
        bool ok = false;
        const std::string bytes = ReadFileBytes(folder + L"\\" + entry.name, ok);
        // Each file adds its path, NUL, its decimal size, NUL and its bytes; the size keeps file
        // boundaries unambiguous. Paths use "/" at every depth, and empty folders add nothing.
        content += ToUtf8(path) + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
    }
}

}  // namespace

std::string CommitOfTree(const std::wstring& folder)
{
    std::string content;
    AppendTreeContent(folder, L"", content);
    unsigned char digest[20] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // BCrypt calls return an NTSTATUS, 0 being success; any failure yields an empty string, never
    // a partial digest.
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) {
        return {};
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    const bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                    BCryptHashData(hash, reinterpret_cast<PUCHAR>(content.data()), static_cast<ULONG>(content.size()),
                                   0) == 0 &&
                    BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    // The hash object is released whether or not a later step failed.
    if (hash != nullptr) {
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) {
        return {};
    }
    std::string hex;
    // Each byte becomes two lowercase digits, 0xA7 giving "a7", so the 20 bytes give 40
    // characters.
    for (const unsigned char byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

void WriteOut(const std::string& bytes) { WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }
void WriteErr(const std::string& bytes) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes); }

std::vector<std::wstring> RecordCall(const wchar_t* tool, int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    // For tool "git" in C:\work with arguments "clone" and "x", the line is
    // "git\tC:\work\tclone\tx".
    std::wstring line = std::wstring(tool) + L"\t" + CurrentDirectory();
    for (const std::wstring& argument : arguments) {
        line += L"\t" + argument;
    }
    // A call that cannot be recorded would pass unseen: the stand-in fails instead.
    if (!AppendLine(WorldPath(kCallLog), ToUtf8(line))) {
        WriteErr(ToUtf8(L"stand-in " + std::wstring(tool) + L": cannot record the call in calls.log\n"));
        ExitProcess(98);
    }
    return arguments;
}

void Refuse(const wchar_t* tool, const std::wstring& why)
{
    // The result of the append is not checked; the message and the exit code still report the
    // refusal.
    AppendLine(WorldPath(kCallLog), ToUtf8(L"REFUSED\t" + std::wstring(tool) + L"\t" + why));
    WriteErr(ToUtf8(L"stand-in " + std::wstring(tool) + L": refused: " + why + L"\n"));
    ExitProcess(99);
}

namespace {

// Walks the tree below from, making its folders below to and handing each file
// to placeFile(source, target).
template <typename PlaceFile>
bool PlaceTree(const std::wstring& from, const std::wstring& to, PlaceFile placeFile)
{
    // A missing source is a fault of the caller, never an empty tree.
    if (!IsExistingDirectory(from) || !CreateDirectories(to)) {
        return false;
    }
    bool ok = true;
    for (const DirectoryEntry& entry : DirectoryEntries(from)) {
        const std::wstring source = from + L"\\" + entry.name;
        const std::wstring target = to + L"\\" + entry.name;
        // The call comes before "&& ok" so that every entry is placed even after a failure; the
        // result is false if any one failed.
        ok = (entry.isDirectory ? PlaceTree(source, target, placeFile) : placeFile(source, target)) && ok;
    }
    return ok;
}

}  // namespace

bool CopyTree(const std::wstring& from, const std::wstring& to)
{
    return PlaceTree(from, to, [](const std::wstring& source, const std::wstring& target) {
        // FALSE lets CopyFileW overwrite a file already at the target.
        return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
    });
}

bool LinkTree(const std::wstring& from, const std::wstring& to)
{
    return PlaceTree(from, to, [](const std::wstring& source, const std::wstring& target) {
        // Most targets are new: the link is tried first, which spares each of them
        // a removal that finds nothing, a round trip to the wineserver.
        if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) {
            return true;
        }
        // A file already there is removed, not written through: it may be a link
        // itself. Where no link can be made (another file system), it is copied.
        if (!DeleteFileW(target.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return false;
        }
        // Copying with TRUE is possible here because the target was just removed.
        return CreateHardLinkW(target.c_str(), source.c_str(), nullptr) ||
               CopyFileW(source.c_str(), target.c_str(), TRUE);
    });
}

}  // namespace standin
