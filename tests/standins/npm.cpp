// Stand-in for npm (npm-cli.exe, run through the npm.cmd shim as on a real PC):
//   npm install          the packages of package.json in the working directory
//   npm install -g pm2   PM2, copied from the world's package folder (standin-programs)
//                        into %APPDATA%\npm, where npm puts global commands
// World setting npm-install-fails: both fail as without a network.

#include "standin.h"

#include <windows.h>

namespace {

const wchar_t kTool[] = L"npm";

int InstallPackages()
{
    if (!standin::IsExistingFile(L"package.json")) {
        standin::WriteErr("npm ERR! code ENOENT\nnpm ERR! syscall open\nnpm ERR! path " +
                          standin::ToUtf8(standin::CurrentDirectory()) +
                          "\\package.json\nnpm ERR! enoent Could not read package.json\n");
        return 254;
    }
    if (standin::HasSetting(L"npm-install-fails")) {
        standin::WriteErr("npm ERR! code ECONNRESET\nnpm ERR! network aborted\n");
        return 1;
    }
    CreateDirectoryW(L"node_modules", nullptr);
    standin::WriteFileBytes(L"node_modules\\.package-lock.json", "{\"name\":\"receipt-printer-service\"}\n");
    standin::WriteOut("\nadded 2 packages, and audited 3 packages in 2s\n\nfound 0 vulnerabilities\n");
    return 0;
}

int InstallPm2Globally()
{
    if (standin::HasSetting(L"npm-install-fails")) {
        standin::WriteErr("npm ERR! code ECONNRESET\nnpm ERR! network aborted\n");
        return 1;
    }
    const std::wstring registry = standin::FromUtf8(standin::ReadSetting(L"standin-programs"));
    const std::wstring target = standin::EnvironmentValue(L"APPDATA") + L"\\npm";
    standin::CreateDirectories(target);
    for (const wchar_t* file : {L"pm2.cmd", L"pm2-cli.exe", L"service-process.exe"}) {
        if (!CopyFileW((registry + L"\\" + file).c_str(), (target + L"\\" + file).c_str(), FALSE)) {
            standin::WriteErr("npm ERR! code EPERM\nnpm ERR! path " + standin::ToUtf8(target) + "\n");
            return 1;
        }
    }
    standin::WriteOut("\nadded 133 packages in 9s\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    if (arguments.size() == 1 && arguments[0] == L"install") {
        return InstallPackages();
    }
    if (arguments.size() == 3 && arguments[0] == L"install" && arguments[1] == L"-g" && arguments[2] == L"pm2") {
        return InstallPm2Globally();
    }
    standin::Refuse(kTool, L"only 'install' and 'install -g pm2' are understood");
}
