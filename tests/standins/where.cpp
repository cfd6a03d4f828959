// Stand-in for where.exe: "where NAME" looks in the current directory and then in
// each PATH directory, for NAME itself and NAME with each PATHEXT extension,
// prints every match as the folder spells its name and exits 0, or exits 1 when
// nothing matches.

#include "standin.h"

#include <windows.h>

namespace {

std::vector<std::wstring> SplitList(const std::wstring& list)
{
    std::vector<std::wstring> entries;
    std::wstring current;
    for (const wchar_t character : list + L";") {
        if (character == L';') {
            if (!current.empty()) {
                entries.push_back(current);
            }
            current.clear();
        } else if (character != L'"') {
            current += character;
        }
    }
    return entries;
}

// The file's name as the folder spells it ("node.exe" for "node.EXE"), as
// where.exe prints it.
std::wstring NameOnDisk(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return path.substr(path.find_last_of(L'\\') + 1);
    }
    FindClose(search);
    return found.cFileName;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"where", argc, argv);
    if (arguments.size() != 1) {
        standin::Refuse(L"where", L"expected exactly one name");
    }
    const std::wstring& name = arguments[0];
    if (name.empty() || name[0] == L'/' || name.find_first_of(L"*?$:\\") != std::wstring::npos) {
        standin::Refuse(L"where", L"unsupported pattern or option: " + name);
    }

    std::vector<std::wstring> extensions = SplitList(standin::EnvironmentValue(L"PATHEXT"));
    if (extensions.empty()) {
        extensions = {L".COM", L".EXE", L".BAT", L".CMD"};
    }
    std::vector<std::wstring> directories{standin::CurrentDirectory()};
    for (const std::wstring& directory : SplitList(standin::EnvironmentValue(L"PATH"))) {
        directories.push_back(directory);
    }

    bool found = false;
    for (std::wstring directory : directories) {
        if (directory.back() != L'\\') {
            directory += L'\\';
        }
        std::vector<std::wstring> candidates{name};
        for (const std::wstring& extension : extensions) {
            candidates.push_back(name + extension);
        }
        for (const std::wstring& candidate : candidates) {
            if (standin::IsExistingFile(directory + candidate)) {
                standin::WriteOut(standin::ToUtf8(directory + NameOnDisk(directory + candidate)) + "\r\n");
                found = true;
            }
        }
    }
    if (!found) {
        standin::WriteErr("INFO: Could not find files for the given pattern(s).\r\n");
        return 1;
    }
    return 0;
}
