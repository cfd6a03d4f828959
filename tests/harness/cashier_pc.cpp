#include "cashier_pc.h"

#include "standin.h"

#include <gtest/gtest.h>

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValueName[] = L"zembrali";

}  // namespace

CashierPc::CashierPc() { SetUpCashierPc(); }

CashierPc::CashierPc(const std::wstring& name) : TestPc(name) { SetUpCashierPc(); }

void CashierPc::SetUpCashierPc()
{
    // Windows' own tools that this machine lacks or only has as stubs.
    InstallStandIn(L"where.exe");
    InstallStandIn(L"findstr.exe");
    InstallStandIn(L"powershell.exe");
    InstallStandIn(L"msiexec.exe");
    ServeDownload(kZadigUrl, BuildPath(L"tests\\standins\\zadig.exe"));
    ServeDownload(kNodeUrl, SourcePath(L"tests\\fixtures\\downloads\\node-v20.11.1-x64.msi"));
    ServeDownload(kGitUrl, BuildPath(L"tests\\standins\\git-installer.exe"));
    WriteSetting(L"git-server-url", Utf8(kRepositoryUrl));
    WriteSetting(L"git-server-account", Utf8(std::wstring(kUser) + L":" + kToken));
    WriteSetting(L"git-server-fixture", Utf8(SourcePath(L"tests\\fixtures\\service_repo")));
    WriteSetting(L"standin-programs", Utf8(BuildPath(L"tests\\standins")));
    SetEnv(L"USER", kUser);
    SetEnv(L"TOKEN", kToken);
    RemoveTree(kServiceFolder);
    DeleteRunValue();
}

CashierPc::~CashierPc()
{
    StopAllServices();
    RemoveTree(kServiceFolder);
    DeleteRunValue();
}

void CashierPc::InstallNode(const std::string& version)
{
    const std::wstring folder = ProgramFiles() + L"\\nodejs";
    InstallStandInAs(L"node.exe", folder + L"\\node.exe");
    InstallStandInAs(L"npm.cmd", folder + L"\\npm.cmd");
    InstallStandInAs(L"npm-cli.exe", folder + L"\\npm-cli.exe");
    WriteSetting(L"node-version", version);
    AddToPath(folder);
    // The Node.js installer puts npm's folder of global commands on the user's PATH.
    AddToPath(AppData() + L"\\npm");
}

void CashierPc::InstallGit()
{
    const std::wstring folder = ProgramFiles() + L"\\Git\\cmd";
    InstallStandInAs(L"git.exe", folder + L"\\git.exe");
    AddToPath(folder);
}

void CashierPc::InstallPm2()
{
    const std::wstring folder = AppData() + L"\\npm";
    for (const wchar_t* file : {L"pm2.cmd", L"pm2-cli.exe", L"service-process.exe"}) {
        InstallStandInAs(file, folder + L"\\" + file);
    }
}

void CashierPc::InstallPrerequisites()
{
    InstallNode();
    InstallGit();
    InstallPm2();
}

void CashierPc::ServeDownload(const std::wstring& url, const std::wstring& source)
{
    downloads_[url] = source;
    WriteDownloads();
}

void CashierPc::WriteDownloads()
{
    std::wstring table;
    for (const auto& [url, source] : downloads_) {
        table += url + L"\t" + source + L"\n";
    }
    WriteSetting(L"downloads", Utf8(table));
}

void CashierPc::ReleaseDownloads() { WriteSetting(L"downloads-released", ""); }

std::vector<std::string> CashierPc::RequestedDownloads() const
{
    return Lines(ReadFileBytes(WorldDir() + L"\\downloads.log"));
}

ConsoleProcessResult CashierPc::RunInstallation(const std::string& keys)
{
    return RunInstaller(kInstallerWithFixtureDigests, keys);
}

std::vector<CashierPc::Service> CashierPc::Pm2Processes() const
{
    return pm2::ParseProcesses(ReadFileBytes(WorldDir() + L"\\pm2-processes.txt"));
}

std::vector<CashierPc::Service> CashierPc::Pm2Saved() const
{
    return pm2::ParseProcesses(ReadFileBytes(WorldDir() + L"\\pm2-dump.txt"));
}

bool CashierPc::IsRunning(DWORD pid)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void CashierPc::StopAllServices()
{
    for (const Service& service : Pm2Processes()) {
        const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, service.pid);
        if (process != nullptr) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    DeleteFileW((WorldDir() + L"\\pm2-processes.txt").c_str());
}

std::wstring CashierPc::RunValue()
{
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return data;
}

int CashierPc::RunValuesResurrectingPm2()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return 0;
    }
    int count = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[1024] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        if (type == REG_SZ && std::wstring(data).find(L"pm2 resurrect") != std::wstring::npos) {
            ++count;
        }
    }
    RegCloseKey(key);
    return count;
}

void CashierPc::DeleteRunValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kRunValueName); }

std::vector<std::wstring> FilesContaining(const std::wstring& folder, const std::string& text)
{
    std::vector<std::wstring> found;
    for (const standin::DirectoryEntry& entry : standin::DirectoryEntries(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (entry.isDirectory) {
            const std::vector<std::wstring> inner = FilesContaining(path, text);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (Contains(ReadFileBytes(path), text)) {
            found.push_back(path);
        }
    }
    return found;
}
