// Stand-in for icacls.exe, which Wine 8 ships as a stub that changes nothing:
// takes exactly the one call that gives a folder the rights of the service's
// folder (nothing inherited; full control for SYSTEM and the Administrators,
// read and run for the Users, on the folder and everything in it), answers as
// icacls does, and exits 0. Wine keeps no rights, so nothing is changed; the
// call is in calls.log.

#include "standin.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"icacls", argc, argv);
    const std::vector<std::wstring> rights = {L"/inheritance:r", L"/grant:r", L"*S-1-5-18:(OI)(CI)F",
                                              L"*S-1-5-32-544:(OI)(CI)F", L"*S-1-5-32-545:(OI)(CI)RX"};
    if (arguments.size() != rights.size() + 1 || std::vector<std::wstring>(arguments.begin() + 1, arguments.end()) != rights) {
        standin::Refuse(L"icacls", L"expected <folder> and exactly the service folder's rights");
    }
    if (!standin::IsExistingDirectory(arguments[0])) {
        standin::WriteErr(standin::ToUtf8(arguments[0]) + ": The system cannot find the file specified.\r\n");
        standin::WriteOut("Successfully processed 0 files; Failed processing 1 files\r\n");
        return 2;
    }
    standin::WriteOut("processed file: " + standin::ToUtf8(arguments[0]) + "\r\n");
    standin::WriteOut("Successfully processed 1 files; Failed processing 0 files\r\n");
    return 0;
}
