// Stand-in for icacls.exe, which Wine 8 ships as a stub that changes nothing.
// Takes exactly the calls that make a folder one that only the administrators
// and the system may change, on links themselves (/L), quietly (/Q):
//   <folder> /setowner *S-1-5-32-544 /T /L /Q       owner Administrators, of the
//                                                   folder and all in it
//   <folder> /reset /T /L /Q                        every explicit entry gone, on
//                                                   the folder and all in it
//   <folder> /setowner *S-1-5-32-544 /L /Q          owner Administrators, of the
//                                                   folder itself
//   <folder> /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F /L /Q
//                                                   the folder's list protected:
//                                                   SYSTEM and the Administrators
//   <folder>\* /setowner *S-1-5-32-544 /T /L /Q    owner Administrators, of all
//                                                   that the folder holds
//   <folder>\* /reset /T /L /Q                     all that the folder holds
//                                                   inherits the folder's list alone
// and refuses anything else, a relative folder too, and a folder's contents
// where it holds nothing (icacls finds no file then). It answers as icacls does
// and exits 0, 2 for a folder that does not exist, or 5 for a folder that the
// world setting folder-rights-refused names. Wine keeps no rights, so
// nothing is changed: besides calls.log, each call is recorded in the world file
// folder-rights.log with its form, the folder and what the folder held at that
// moment (its entries), so that a test sees that a folder had its rights before
// anything was written into it.

#include "standin.h"
#include "world_settings.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const wchar_t kTool[] = L"icacls";

struct Form {
    const wchar_t* name;
    std::vector<std::wstring> options;
};

const Form kForms[] = {
    {L"owner", {L"/setowner", L"*S-1-5-32-544", L"/T", L"/L", L"/Q"}},
    {L"reset", {L"/reset", L"/T", L"/L", L"/Q"}},
    {L"folder-owner", {L"/setowner", L"*S-1-5-32-544", L"/L", L"/Q"}},
    {L"protected",
     {L"/inheritance:r", L"/grant:r", L"*S-1-5-18:(OI)(CI)F", L"*S-1-5-32-544:(OI)(CI)F", L"/L", L"/Q"}},
};
// The forms that may name a folder's contents (<folder>\*) instead, and the
// name each is recorded under then.
const struct {
    const wchar_t* form;
    const wchar_t* onTheContents;
} kContentsForms[] = {{L"owner", L"contents-owner"}, {L"reset", L"contents-reset"}};
const wchar_t kAllItHolds[] = L"\\*";

bool IsFullPath(const std::wstring& path)
{
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// The folder's entries, sorted, separated by "|".
std::wstring EntriesOf(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(folder)) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    std::wstring joined;
    for (const std::wstring& name : names) {
        joined += (joined.empty() ? L"" : L"|") + name;
    }
    return joined;
}

// A user of the PC who writes into the folder in the moment before its first
// right is set, as the world setting describes: the file appears now, once.
void WriteWhatAUserWritesBeforeTheRights(const std::wstring& folder)
{
    const std::wstring setting = standin::WorldPath(standin::setting::kFolderWrittenBeforeItsRights);
    bool ok = false;
    const std::string text = standin::ReadFileBytes(setting, ok);
    if (!ok) {
        return;
    }
    const std::vector<std::string> lines = standin::SplitLines(text);
    if (lines.empty()) {
        return;
    }
    const std::vector<std::wstring> fields = standin::SplitFields(standin::FromUtf8(lines[0]), L'\t');
    if (fields.size() != 2 || !standin::EqualsIgnoringCase(fields[0], folder)) {
        return;
    }
    const std::wstring file = folder + L"\\" + fields[1];
    if (!standin::CreateDirectories(file.substr(0, file.find_last_of(L'\\'))) ||
        !standin::WriteFileBytes(file, "written by a user of the PC\n") || !DeleteFileW(setting.c_str())) {
        standin::Refuse(kTool, L"cannot write what the user writes into " + folder);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    if (arguments.empty() || !IsFullPath(arguments[0])) {
        standin::Refuse(kTool, L"expected a folder's full path first");
    }
    std::wstring folder = arguments[0];
    const bool onTheContents = folder.size() > 3 && folder.compare(folder.size() - 2, 2, kAllItHolds) == 0;
    if (onTheContents) {
        folder.resize(folder.size() - 2);
    }
    const std::vector<std::wstring> options(arguments.begin() + 1, arguments.end());
    const auto form = std::find_if(std::begin(kForms), std::end(kForms),
                                   [&](const Form& known) { return known.options == options; });
    if (form == std::end(kForms)) {
        standin::Refuse(kTool, L"expected one of the forms that give a folder an owner, no explicit entries or a "
                               L"protected list of SYSTEM and the Administrators, with /T or on the folder, /L /Q");
    }
    std::wstring recordedForm = form->name;
    if (onTheContents) {
        const auto contents = std::find_if(std::begin(kContentsForms), std::end(kContentsForms),
                                           [&](const auto& known) { return recordedForm == known.form; });
        if (contents == std::end(kContentsForms)) {
            standin::Refuse(kTool, L"a folder's contents take only /setowner and /reset, with /T");
        }
        recordedForm = contents->onTheContents;
    }
    if (!standin::IsExistingDirectory(folder)) {
        standin::WriteErr(standin::ToUtf8(folder) + ": The system cannot find the file specified.\r\n");
        standin::WriteOut("Successfully processed 0 files; Failed processing 1 files\r\n");
        return 2;
    }
    if (onTheContents && EntriesOf(folder).empty()) {
        standin::Refuse(kTool, L"the contents of a folder that holds nothing: icacls finds no file to change there");
    }
    bool ignored = false;
    for (const std::string& refused : standin::SplitLines(
             standin::ReadFileBytes(standin::WorldPath(standin::setting::kFolderRightsRefused), ignored))) {
        if (standin::EqualsIgnoringCase(standin::FromUtf8(refused), folder)) {
            standin::WriteErr(standin::ToUtf8(folder) + ": Access is denied.\r\n");
            standin::WriteOut("Successfully processed 0 files; Failed processing 1 files\r\n");
            return 5;
        }
    }
    WriteWhatAUserWritesBeforeTheRights(folder);
    if (!standin::AppendLine(standin::WorldPath(standin::setting::kFolderRightsRecord),
                             standin::ToUtf8(recordedForm + L"\t" + folder + L"\t" + EntriesOf(folder)))) {
        standin::Refuse(kTool, L"cannot record the call in folder-rights.log");
    }
    standin::WriteOut("Successfully processed 1 files; Failed processing 0 files\r\n");
    return 0;
}
