/*
 * Resolves a program name to a full path through PATH's entries and PATHEXT's extensions, refusing
 * any result that depends on the current directory. FindProgram first looks for a match in the
 * current directory, then takes the first PATH entry that holds a candidate. It accepts that match
 * only when it is an absolute path and, if the current directory also has a match, when both name
 * the same file. All disk access goes through FileProbe, so the rules work against any
 * implementation of it.
 */
#include "program_search.h"

#include <windows.h>

#include <cwctype>
#include <vector>

namespace {

// Splits a ';'-separated list, dropping empty entries and the double quotes
// that may enclose an entry.
std::vector<std::wstring> SplitList(const std::wstring& list)
{
    // Quotes toggle a mode in which ';' is kept as text. For example, "C:\a;b";D:\c gives C:\a;b
    // and D:\c, and ";;" gives no entries.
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

// The extensions of PATHEXT in lower case, each with its dot; the system's
// default list when PATHEXT names none.
std::vector<std::wstring> ExecutableExtensions(const std::wstring& pathext)
{
    std::vector<std::wstring> extensions;
    for (std::wstring& extension : SplitList(pathext)) {
        // front() is valid here because SplitList never returns an empty entry. For example, "EXE"
        // becomes ".exe".
        if (extension.front() != L'.') {
            extension.insert(extension.begin(), L'.');
        }
        for (wchar_t& character : extension) {
            character = static_cast<wchar_t>(std::towlower(character));
        }
        extensions.push_back(extension);
    }
    if (extensions.empty()) {
        // Used when PATHEXT is empty or holds only separators and quotes.
        extensions = {L".com", L".exe", L".bat", L".cmd"};
    }
    return extensions;
}

// The file names to try for a name: the name itself when it already carries an
// executable extension, then the name with each extension appended.
std::vector<std::wstring> CandidateNames(const std::wstring& name, const std::vector<std::wstring>& extensions)
{
    std::vector<std::wstring> candidates;
    // For example, with .com, .exe, .bat and .cmd, "npm" gives npm.com, npm.exe, npm.bat and
    // npm.cmd in that order, while "node.EXE" first gives node.EXE itself and then node.EXE.com
    // and so on.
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

std::wstring FindInDirectory(const std::wstring& directory, const std::vector<std::wstring>& candidates,
                             const FileProbe& files)
{
    // An empty directory never matches; this also keeps path.back() below from running on an empty
    // string.
    if (directory.empty()) {
        return {};
    }
    for (const std::wstring& candidate : candidates) {
        std::wstring path = directory;
        if (path.back() != L'\\' && path.back() != L'/') {
            path += L'\\';
        }
        path += candidate;
        if (files.IsFile(path)) {
            return path;
        }
    }
    return {};
}

// Drive-absolute ("C:\...") or UNC ("\\server\share\...") paths only; "\dir" and
// "C:dir" depend on the current drive or directory and count as relative.
bool IsAbsolutePath(const std::wstring& path)
{
    // For example, "C:\x" and "\\srv\s" are absolute, while "C:x" and "\x" are not.
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
        return true;
    }
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

}  // namespace

bool FindProgram(const std::wstring& name, const SearchPlaces& places, const FileProbe& files,
                 std::wstring& fullPath, std::wstring& errorText)
{
    const std::vector<std::wstring> candidates = CandidateNames(name, ExecutableExtensions(places.executableExtensions));
    const std::wstring relativeRefusal = name + L": hanya ditemukan relatif terhadap direktori saat ini (";

    // Found before the PATH walk, so that it can be compared with whatever PATH yields.
    const std::wstring inCurrentDirectory = FindInDirectory(places.currentDirectory, candidates, files);

    // The first PATH entry holding any candidate decides the result; later entries are never
    // looked at, even when this one is refused.
    for (const std::wstring& directory : SplitList(places.path)) {
        const std::wstring found = FindInDirectory(directory, candidates, files);
        if (found.empty()) {
            continue;
        }
        // The found path begins with its PATH entry, so a relative entry such as "tools" yields a
        // relative path here.
        if (!IsAbsolutePath(found)) {
            errorText = relativeRefusal + found + L"), tidak dijalankan";
            return false;
        }
        // For example, if the current directory holds npm.cmd and PATH yields C:\tools\npm.cmd as
        // a different file, the call refuses and names the current-directory copy.
        if (!inCurrentDirectory.empty() && !files.AreSameFile(inCurrentDirectory, found)) {
            errorText = relativeRefusal + inCurrentDirectory + L"), tidak dijalankan";
            return false;
        }
        fullPath = found;
        return true;
    }

    // A program found only in the current directory is refused, not reported as missing.
    if (!inCurrentDirectory.empty()) {
        errorText = relativeRefusal + inCurrentDirectory + L"), tidak dijalankan";
        return false;
    }
    errorText = name + L": tidak ditemukan di PATH";
    return false;
}
