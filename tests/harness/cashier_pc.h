#pragma once

#include "pm2_process.h"
#include "reported_events.h"
#include "test_pc.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// A test PC set up as a cashier PC: the real Node.js, npm and PM2 where the PC has
// them, stand-ins for the tools that this machine cannot run, the maker's Git
// server with the service repository, and the operator's credentials. It also
// owns what is PC-wide in the Wine prefix and not per test (C:\app-folder, the
// Windows service zembrali, the user's Run key, the PATH values in the registry,
// PM2's daemon with the services it runs) and leaves them clean before and after
// the test; a PC that a later test program goes on with (PcLife) is left as it is.
class CashierPc : public TestPc {
public:
    static constexpr const wchar_t* kServiceFolder = L"C:\\app-folder";
    // Where a run clones the service before the clone replaces the service folder.
    static constexpr const wchar_t* kNewCloneFolder = L"C:\\app-folder-new";
    // Where a run keeps the previous version until the new one has stayed up.
    static constexpr const wchar_t* kPreviousVersionFolder = L"C:\\app-folder-old";
    // Where a run puts a new version that did not stay up, to be removed.
    static constexpr const wchar_t* kFailedVersionFolder = L"C:\\app-folder-failed";
    // The file that marks the folder of the last version that ran, which no run
    // removes.
    static constexpr const wchar_t* kLastRunMark = L".zembrali-versi-terakhir";
    static constexpr const wchar_t* kRepositoryUrl = L"https://github.com/kalvenmoor/quorvane.git";
    static constexpr const wchar_t* kUser = L"kasir-toko-17";
    static constexpr const wchar_t* kToken = L"0f3c9a7be21d4c58a6e90b1d7f2c84e5a3b6d901";

    static constexpr const wchar_t* kZadigUrl =
        L"https://github.com/pbatard/libwdi/releases/download/v1.5.1/zadig-2.9.exe";
    static constexpr const wchar_t* kNodeUrl = L"https://nodejs.org/dist/v20.20.2/node-v20.20.2-x64.msi";
    static constexpr const wchar_t* kGitUrl =
        L"https://github.com/git-for-windows/git/releases/download/v2.55.0.windows.1/Git-2.55.0-64-bit.exe";
    // The installer whose script expects the digests of the test world's download
    // fixtures; installer.exe itself expects those of the official files.
    static constexpr const wchar_t* kInstallerWithFixtureDigests = L"installer_fixture_digests.exe";

    CashierPc();
    explicit CashierPc(const std::wstring& name, PcLife life = {});
    ~CashierPc() override;

    std::wstring ProgramFiles() const { return Env(L"ProgramFiles"); }
    std::wstring AppData() const { return Env(L"APPDATA"); }
    std::wstring UserProfile() const { return Env(L"USERPROFILE"); }
    std::wstring ProgramData() const { return Env(L"ProgramData"); }
    std::wstring NodeFolder() const { return ProgramFiles() + L"\\nodejs"; }
    // npm's global folder of the user, which Node.js' package puts on the user's PATH.
    std::wstring GlobalNpmFolder() const { return AppData() + L"\\npm"; }
    // The folder of the Windows service zembrali, outside every profile: its
    // program, PM2 (npm's global installation into its npm folder) and PM2's home,
    // where PM2 keeps its saved list, its daemon's process id and its logs.
    std::wstring ServiceHome() const { return ProgramData() + L"\\zembrali"; }
    std::wstring ServiceProgram() const { return ServiceHome() + L"\\zembrali-service.exe"; }
    // PM2's folder, an npm project with PM2 as its one dependency, and the
    // commands npm wrote for it there (pm2.cmd), first on PATH for the run.
    std::wstring Pm2Folder() const { return ServiceHome() + L"\\npm"; }
    std::wstring Pm2Commands() const { return Pm2Folder() + L"\\node_modules\\.bin"; }
    std::wstring Pm2Home() const { return ServiceHome() + L"\\pm2"; }
    // Where release 1.2.0 had PM2's home: in the profile of the user who installed.
    std::wstring UsersPm2Home() const { return UserProfile() + L"\\.pm2"; }

    // The Node.js 20 that the installer brings, and %ProgramFiles%\nodejs as its
    // package lays it out (with its npm) among the test world's programs.
    static constexpr const char* kNodeRelease = "v20.20.2";
    static std::wstring NodePackageLayout();

    // Node.js as its installer leaves it: 20.20.2 as the package lays it out, or
    // that layout with the node.exe of another release ("v20.11.1", "v18.19.0",
    // "v22...").
    void InstallNode(const std::string& version = kNodeRelease);
    void InstallGit();
    // PM2 as the installer leaves it in the service's folder: npm ci of the
    // lockfile that the installer carries, and the record under
    // HKLM\SOFTWARE\zembrali that the installer set the folder up.
    void InstallPm2();
    // The record alone, as a run leaves it (ServiceFolder: the service's folder).
    void RecordTheServiceFolder() const;
    // The record of a run that ran a version: the commit and version that run.
    static void RecordTheCommitThatRuns(const std::wstring& commit, const std::wstring& version);
    static std::wstring RecordedServiceFolder();
    // PM2 as release 1.2.0 left it: "npm install -g pm2" in the user's
    // %APPDATA%\npm, with pm2.cmd beside its node_modules.
    void InstallPm2InTheUsersProfile();
    // Everything a PC ready for the service steps has.
    void InstallPrerequisites();

    // The PC's own copy of a stand-in program that the download sites serve or
    // an installer lays out (zadig.exe, git-installer.exe, git.exe), made at
    // set-up so that a build during the run cannot change it.
    std::wstring StandInCopy(const std::wstring& fileName) const { return Root() + L"\\programs\\" + fileName; }

    // Which fixture folder under tests\fixtures the Git server serves as the
    // service repository (service_repo unless a test chooses another).
    void ServeRepository(const std::wstring& fixture);

    // The Git server refuses the operator's token, or cannot be reached, or
    // accepts the account and token and then loses the connection during the
    // transfer; or it accepts another account and token.
    void LetGitServerRefuseTheToken();
    void TakeGitServerDown();
    void LetTheConnectionDropDuringTheClone();
    void LetGitServerAccept(const std::string& user, const std::string& token);
    // The version of the PC's Git ("2.30.2.windows.1"), 2.55.0.windows.1 unless set.
    void LetGitReportVersion(const std::string& version);

    // The exit code of an installer that the script runs (0 unless set).
    enum class Installer { kNodeJsPackage, kGit };
    void SetInstallerExitCode(Installer installer, int exitCode);

    // What the PM2 of shims\pm2-printing-startup-lines.cmd prints for "pm2 startup".
    void LetPm2PrintStartupLines(const std::string& output);

    // A registry or cache that serves another PM2 7.0.4: in the PC's npm cache,
    // the tarball that PM2's lockfile pins holds the bytes of another package,
    // whose digest is not the one pinned.
    void LetTheNpmCacheServeAnotherPm2();

    // icacls cannot set the rights of that folder (a full path), as for a folder
    // whose list denies the administrators.
    void LetFolderRightsFail(const std::wstring& folder);
    // A user of the PC writes the file (a path relative to the folder) into the
    // folder in the moment after it is made and before its rights are set.
    void LetAUserWriteIntoAFolderBeforeItsRights(const std::wstring& folder, const std::wstring& file);

    // npm on a slow connection: each of its commands waits twenty seconds first
    // (shims\npm-taking-twenty-seconds-longer.cmd, first on the PC's PATH); and
    // whether one of them is under way now.
    void LetNpmTakeTwentySecondsLonger();
    bool SlowNpmIsWorking() const;

    // What the download sites serve for an address: a fixture file, "FAIL" for a
    // network failure, or "WAIT:" and a file for a download that waits for
    // ReleaseDownloads(). By default the three official addresses serve the
    // test world's fixtures.
    void ServeDownload(const std::wstring& url, const std::wstring& source);
    void ReleaseDownloads();
    // The connection drops during the first fetches of an address: each of them
    // fails, and leaves the first half of the file behind when told so.
    void LetDownloadFail(const std::wstring& url, int times, bool leavesPartialFile);
    std::vector<std::string> RequestedDownloads() const;
    // The file that the download sites serve for an address.
    std::wstring ServedFile(const std::wstring& url) const { return downloads_.at(url); }

    // A whole run of the installer with the fixture digests, a key for every pause.
    ConsoleProcessResult RunInstallation(const std::string& keys = "\r\n\r\n");
    // A whole run started as a deployment tool starts it: standard input is NUL.
    ConsoleProcessResult RunInstallationWithInputFromNul();

    // PM2's processes as "pm2 jlist" gives them, and the names in its saved list.
    std::vector<Pm2Process> Pm2Processes() const;
    std::vector<std::wstring> Pm2SavedNames() const;
    std::string Pm2SavedList() const;
    // Whether PM2's daemon runs now, and its environment ("NAME=value" entries)
    // as the daemon itself reports it. Asking never starts a daemon; none
    // running fails the test that asks for its environment.
    bool Pm2DaemonRuns() const;
    std::vector<std::wstring> Pm2DaemonEnvironment() const;
    // The current directory of PM2's daemon (the process whose id is in PM2's
    // pm2.pid), as Windows keeps it for the process; empty, failing the test,
    // when it cannot be read.
    std::wstring Pm2DaemonCurrentDirectory() const;
    // What differs between PM2's folder and the tree of its package-lock.json
    // (tests\harness\lockfile_tree.js), one difference a line; empty when the
    // tree is exactly the lockfile's.
    std::string Pm2TreeDifferences() const;
    // npm ls of PM2's folder, as support would run it.
    ConsoleProcessResult Pm2FolderListedByNpm() const;
    // The operator closes Zadig, which stays open after the run.
    void CloseZadig() const;

    // The calls that gave a folder its rights (the icacls stand-in's record), in
    // order: the form ("owner", "reset", "protected"), the folder, and the
    // names of what the folder held at that moment, sorted.
    struct FolderRightsCall {
        std::wstring form;
        std::wstring folder;
        std::vector<std::wstring> entries;
    };
    std::vector<FolderRightsCall> FolderRightsCalls() const;
    // Ends this PC's PM2: its daemon and every process that it started.
    void EndPm2() const;

    // The service's answer on its port (empty when nothing answers), waiting up
    // to the time given for it to listen.
    std::string ServiceResponse(const std::string& path = "/", DWORD waitMilliseconds = 0) const;
    bool ServiceAnswers(DWORD waitMilliseconds = 0) const;

    // The PATH that a logon gets from the registry: the system's, then the user's.
    std::wstring LogonPath() const;

    // The names of the folders in the root of drive C:, sorted.
    static std::vector<std::wstring> FoldersOnDriveC();

    // The Windows service zembrali as the service manager has it.
    struct ServiceRecord {
        bool registered = false;
        DWORD startType = 0;       // SERVICE_AUTO_START, ...
        std::wstring commandLine;  // its program, as registered
        std::wstring account;
        std::wstring displayName;
        std::wstring description;
        DWORD state = 0;           // SERVICE_RUNNING, ...
        DWORD processId = 0;       // of its program, while it runs
    };
    static ServiceRecord WindowsService();
    // Waits until the service is in the state, or the time is up; says whether it is.
    static bool WaitForServiceState(DWORD state, DWORD timeoutMilliseconds);
    // The Node.js that the service runs PM2 with (Parameters\NodeProgram), or empty.
    static std::wstring ServicesNodeProgram();
    // Every name and text under the service's key in the registry
    // (HKLM\SYSTEM\CurrentControlSet\Services\zembrali and its subkeys).
    static std::vector<std::wstring> ServiceRegistryTexts();
    // sc with the arguments, as an administrator types it.
    ConsoleProcessResult RunSc(const std::wstring& arguments) const;

    // What the service's own program says of PM2's answers now
    // ("zembrali-service.exe check-pm2"): 0 the service's daemon serves PM2's
    // pipes, 1 PM2 is starting, 2 another program holds a pipe, 3 PM2 is down and
    // the service waits to start it again, 4 the service does not run.
    DWORD ServicesPm2Check() const;
    // Whether anything listens on PM2's command pipe (\\.\pipe\rpc.sock) now.
    static bool Pm2PipeListens();
    // The lines of the service's own log (zembrali-service.log).
    std::vector<std::string> ServiceLogLines() const;

    // The process id that PM2's daemon wrote to pm2.pid in PM2's home, or 0.
    DWORD Pm2DaemonProcessId() const;
    DWORD Pm2DaemonProcessIdIn(const std::wstring& pm2Home) const;
    // Ends PM2's daemon at once, as a crash does; its services go on running.
    void KillPm2Daemon() const;

    // What the installation leaves for Windows' own tools, a deployment tool
    // and support, in the registry (HKLM): its record, its entry in Apps &
    // features and the registration of its Event Log source. Each is its
    // values' names and texts (a number in decimal); empty when the key is not
    // there.
    static constexpr const wchar_t* kInstallationRecordKey = L"SOFTWARE\\zembrali";
    static constexpr const wchar_t* kAppsEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zembrali";
    static constexpr const wchar_t* kEventSourceKey =
        L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\zembrali";
    using RegistryValues = std::map<std::wstring, std::wstring>;
    static RegistryValues ValuesOfKey(const std::wstring& key);
    static bool KeyExists(const std::wstring& key);
    static RegistryValues InstallationRecord() { return ValuesOfKey(kInstallationRecordKey); }
    static RegistryValues AppsEntry() { return ValuesOfKey(kAppsEntryKey); }

    // The commit that the Git server's repository stands at when it serves
    // the fixture (ServeRepository), as "git rev-parse HEAD" gives it in a clone.
    static std::string CommitOf(const std::wstring& fixture);

    // The events reported to the Event Log under the source zembrali after the
    // mark (EventLogMark()), in their order. Those of a program that has just
    // ended reach the prefix's debug log a moment later: with a wait, it waits
    // up to that long until one event of the IDs given is there.
    static std::vector<ReportedEvent> EventsSince(ULONGLONG mark);
    static std::vector<ReportedEvent> EventsSince(ULONGLONG mark, DWORD firstId, DWORD lastId,
                                                  DWORD waitMilliseconds);

    // The entry's quiet removal, started as a deployment tool starts it: its
    // command line as the entry gives it, standard input from NUL, the
    // environment of an administrator's console.
    ConsoleProcessResult RunTheQuietRemoval() const;

    // The logon start registered under HKCU\...\Run, or empty; and how many
    // values there start PM2's saved processes.
    static std::wstring RunValue();
    static int RunValuesResurrectingPm2();
    static void DeleteRunValue();
    static void SetRunValue(const std::wstring& command);

protected:
    // The PC's environment with the PATH entries that its registry now holds (an
    // installation adds Node.js and PM2 there), as a console opened after it gets.
    std::vector<std::wstring> ProgramEnvironment() const override;

private:
    void SetUpCashierPc();
    // The port that the service fixture listens on: a free one for a new PC, the
    // one it had for a PC that an earlier test program made.
    std::wstring ServicePort() const;
    // Runs tests\harness\pm2_daemon.js with the question.
    ConsoleProcessResult AskPm2Daemon(const std::wstring& question) const;
    void CleanPcWideState() const;
    void WriteDownloads();
    std::map<std::wstring, std::wstring> downloads_;
    std::string downloadFailures_;
};

// Every file below a folder whose bytes contain the text.
std::vector<std::wstring> FilesContaining(const std::wstring& folder, const std::string& text);
