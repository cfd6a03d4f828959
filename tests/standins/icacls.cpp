// Stand-in for icacls.exe, which Wine 8 ships as a stub that changes nothing.
// Takes exactly the three calls that make a folder one that only the
// administrators and the system may change, each on the folder and on
// everything in it, links themselves (/L), quietly (/Q):
//   <folder> /setowner *S-1-5-32-544 /T /L /Q       owner Administrators
//   <folder> /reset /T /L /Q                        every explicit entry gone
//   <folder> /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F /L /Q
//                                                   a protected list: SYSTEM and
//                                                   the Administrators alone
// and refuses anything else, a relative folder too. It answers as icacls does
// and exits 0, 2 for a folder that does not exist, or 5 for a folder that the
// world setting folder-rights-refused names. Wine keeps no rights, so
// nothing is changed: besides calls.log, each call is recorded in the world file
// folder-rights.log with what the folder held at that moment (its entries), so
// that a test sees that a folder had its rights before anything was written
// into it.

#include "standin.h"
#include "world_settings.h"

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
    {L"protected",
     {L"/inheritance:r", L"/grant:r", L"*S-1-5-18:(OI)(CI)F", L"*S-1-5-32-544:(OI)(CI)F", L"/L", L"/Q"}},
};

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

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    if (arguments.empty() || !IsFullPath(arguments[0])) {
        standin::Refuse(kTool, L"expected a folder's full path first");
    }
    const std::wstring& folder = arguments[0];
    const std::vector<std::wstring> options(arguments.begin() + 1, arguments.end());
    const auto form = std::find_if(std::begin(kForms), std::end(kForms),
                                   [&](const Form& known) { return known.options == options; });
    if (form == std::end(kForms)) {
        standin::Refuse(kTool, L"expected one of the forms that give a folder an owner, no explicit entries or a "
                               L"protected list of SYSTEM and the Administrators, with /T or on the folder, /L /Q");
    }
    if (!standin::IsExistingDirectory(folder)) {
        standin::WriteErr(standin::ToUtf8(folder) + ": The system cannot find the file specified.\r\n");
        standin::WriteOut("Successfully processed 0 files; Failed processing 1 files\r\n");
        return 2;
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
    if (!standin::AppendLine(standin::WorldPath(standin::setting::kFolderRightsRecord),
                             standin::ToUtf8(std::wstring(form->name) + L"\t" + folder + L"\t" + EntriesOf(folder)))) {
        standin::Refuse(kTool, L"cannot record the call in folder-rights.log");
    }
    standin::WriteOut("Successfully processed 1 files; Failed processing 0 files\r\n");
    return 0;
}
