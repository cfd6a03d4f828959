// Stand-in for a Windows Installer run: "msiexec /i node20.msi /quiet /norestart".
// Exits with the code in the world setting msiexec-exit-code (0 when unset); on
// success (0, 3010, 1641) the real Node.js 20.20.2 of the test world's programs
// is laid out as its package lays it out (node_layout.h), from the folder in the
// world setting nodejs-layout.

#include "node_layout.h"
#include "standin.h"
#include "world_settings.h"

#include <cstdlib>

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"msiexec", argc, argv);
    if (arguments != std::vector<std::wstring>{L"/i", L"node20.msi", L"/quiet", L"/norestart"}) {
        standin::Refuse(L"msiexec", L"only '/i node20.msi /quiet /norestart' is understood");
    }
    bool ok = false;
    const std::string package = standin::ReadFileBytes(L"node20.msi", ok);
    if (!ok || package.rfind("Stand-in Windows Installer package: Node.js v20.20.2", 0) != 0) {
        return 1620;  // ERROR_INSTALL_PACKAGE_INVALID
    }
    const int exitCode = std::atoi(standin::ReadSetting(standin::setting::kMsiexecExitCode).c_str());
    if (exitCode == 0 || exitCode == 3010 || exitCode == 1641) {
        if (!standin::LayOutNodeJs(standin::FromUtf8(standin::ReadSetting(standin::setting::kNodeJsLayout)),
                                   standin::EnvironmentValue(L"ProgramFiles"), standin::EnvironmentValue(L"APPDATA"))) {
            return 1603;  // ERROR_INSTALL_FAILURE
        }
    }
    return exitCode;
}
