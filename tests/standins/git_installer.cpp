// Stand-in for the Git for Windows installer, run as
// "git-installer.exe /VERYSILENT /NORESTART". Exits with the code in the world
// setting git-installer-exit-code (0 when unset); on success git.exe is in
// %ProgramFiles%\Git\cmd.

#include "installer_stand_ins.h"
#include "standin.h"
#include "world_settings.h"

#include <cstdlib>

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(L"git-installer", argc, argv);
    if (arguments != std::vector<std::wstring>{L"/VERYSILENT", L"/NORESTART"}) {
        standin::Refuse(L"git-installer", L"only '/VERYSILENT /NORESTART' is understood");
    }
    const int exitCode = std::atoi(standin::ReadSetting(standin::setting::kGitInstallerExitCode).c_str());
    if (exitCode == 0 &&
        !standin::InstallPrograms(standin::EnvironmentValue(L"ProgramFiles") + L"\\Git\\cmd", {L"git.exe"})) {
        return 1;
    }
    return exitCode;
}
