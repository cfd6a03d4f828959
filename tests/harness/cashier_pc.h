#pragma once

#include "pm2_state.h"
#include "test_pc.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// A test PC set up as a cashier PC: the stand-ins of the tools that a PC may
// already have, the maker's Git server with the service repository, and the
// operator's credentials. It also owns what is PC-wide in the Wine prefix and not
// per test (C:\app-folder, the user's Run key, the services that PM2 started) and
// leaves them clean before and after the test.
class CashierPc : public TestPc {
public:
    static constexpr const wchar_t* kServiceFolder = L"C:\\app-folder";
    static constexpr const wchar_t* kRepositoryUrl = L"https://github.com/kalvenmoor/quorvane.git";
    static constexpr const wchar_t* kUser = L"kasir-toko-17";
    static constexpr const wchar_t* kToken = L"0f3c9a7be21d4c58a6e90b1d7f2c84e5a3b6d901";

    static constexpr const wchar_t* kZadigUrl =
        L"https://github.com/pbatard/libwdi/releases/download/v1.5.1/zadig-2.9.exe";
    static constexpr const wchar_t* kNodeUrl = L"https://nodejs.org/dist/v20.11.1/node-v20.11.1-x64.msi";
    static constexpr const wchar_t* kGitUrl =
        L"https://github.com/git-for-windows/git/releases/download/v2.45.1.windows.1/Git-2.45.1-64-bit.exe";
    // The installer whose script expects the digests of the test world's download
    // fixtures; installer.exe itself expects those of the official files.
    static constexpr const wchar_t* kInstallerWithFixtureDigests = L"installer_fixture_digests.exe";

    CashierPc();
    explicit CashierPc(const std::wstring& name);
    ~CashierPc() override;

    std::wstring ProgramFiles() const { return Env(L"ProgramFiles"); }
    std::wstring AppData() const { return Env(L"APPDATA"); }

    // Tools as their installers or npm leave them, with their folders on PATH.
    void InstallNode(const std::string& version = "v20.11.1");
    void InstallGit();
    void InstallPm2();
    // Everything a PC ready for the service steps has.
    void InstallPrerequisites();

    // What the download sites serve for an address: a fixture file, "FAIL" for a
    // network failure, or "WAIT:" and a file for a download that waits for
    // ReleaseDownloads(). By default the three official addresses serve the
    // test world's fixtures.
    void ServeDownload(const std::wstring& url, const std::wstring& source);
    void ReleaseDownloads();
    std::vector<std::string> RequestedDownloads() const;

    // A whole run of the installer with the fixture digests, a key for every pause.
    ConsoleProcessResult RunInstallation(const std::string& keys = "\r\n\r\n");

    using Service = pm2::Process;
    // The processes that PM2 manages, and its saved list.
    std::vector<Service> Pm2Processes() const;
    std::vector<Service> Pm2Saved() const;
    static bool IsRunning(DWORD pid);
    void StopAllServices();

    // The logon start registered under HKCU\...\Run, or empty; and how many
    // values there start PM2's saved processes.
    static std::wstring RunValue();
    static int RunValuesResurrectingPm2();
    static void DeleteRunValue();

private:
    void SetUpCashierPc();
    void WriteDownloads();
    std::map<std::wstring, std::wstring> downloads_;
};

// Every file below a folder whose bytes contain the text.
std::vector<std::wstring> FilesContaining(const std::wstring& folder, const std::string& text);
