// Steps 3 to 5 of a run: the service checkout, its packages and PM2, the start
// under PM2 and its registration, on a cashier PC of the test world.

#include "cashier_pc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char kSuccessLine[] = "\xE2\x9C\x85 Instalasi dan service berjalan.";
const char kScriptFailed[] = "\xE2\x9D\x8C Gagal menjalankan script: exit status 1";
const char kCloneFailed[] = "\xE2\x9D\x8C Gagal clone project.";
const char kStartFailed[] = "\xE2\x9D\x8C Gagal menjalankan app.";
const char kAutostartRegistered[] =
    "[\xE2\x9C\x94] Start otomatis terdaftar: service berjalan lagi setiap kali Windows login.";

class ServiceStepsTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(pc.Refusals().empty()) << pc.Refusals().front(); }

    // The lines from the first banner of the service steps on.
    static std::vector<std::string> StepLines(const ConsoleProcessResult& result)
    {
        std::vector<std::string> lines = Lines(result.standardOutput);
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.rfind("[3/5]", 0) == 0; });
        return std::vector<std::string>(first, lines.end());
    }

    static bool HasLine(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    void ExpectNoTokenAnywhere(const ConsoleProcessResult& result)
    {
        const std::string token = Utf8(CashierPc::kToken);
        EXPECT_FALSE(Contains(result.standardOutput, token));
        EXPECT_FALSE(Contains(result.standardError, token));
        EXPECT_TRUE(FilesContaining(CashierPc::kServiceFolder, token).empty());
        EXPECT_TRUE(FilesContaining(pc.TempDir(), token).empty());
        EXPECT_TRUE(FilesContaining(pc.StartDir(), token).empty());
    }

    CashierPc pc;
};

TEST_F(ServiceStepsTest, AFirstInstallationClonesInstallsStartsSavesAndRegistersTheService)
{
    pc.InstallPrerequisites();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> expectedLines = {
        "[3/5] Clone project ke C:\\app-folder...",
        "[4/5] npm install...",
        "",
        "added 2 packages, and audited 3 packages in 2s",
        "",
        "found 0 vulnerabilities",
        "Mengecek PM2...",
        "[\xE2\x9C\x94] PM2 sudah terinstal.",
        "[5/5] Menjalankan app...",
        "[PM2] Starting C:\\app-folder\\server.js in fork_mode (1 instance)",
        "[PM2] Done.",
        "[PM2] Saving current process list...",
        "[PM2] Successfully saved in C:\\Users\\kasir\\.pm2\\dump.pm2",
        kAutostartRegistered,
        "",
        kSuccessLine,
    };
    std::vector<std::string> lines = StepLines(result);
    ASSERT_GE(lines.size(), expectedLines.size()) << result.standardOutput;
    lines.resize(expectedLines.size());
    EXPECT_EQ(lines, expectedLines) << result.standardOutput;
    // Git's progress goes to the console's error output, and nothing else does.
    EXPECT_EQ(result.standardError, "Cloning into 'app-folder'...\n");

    // The checkout, with its origin recorded without the credentials.
    EXPECT_TRUE(FileExists(std::wstring(CashierPc::kServiceFolder) + L"\\server.js"));
    EXPECT_TRUE(FileExists(std::wstring(CashierPc::kServiceFolder) + L"\\node_modules\\.package-lock.json"));
    EXPECT_TRUE(Contains(ReadFileBytes(std::wstring(CashierPc::kServiceFolder) + L"\\.git\\config"),
                         "\turl = https://github.com/kalvenmoor/quorvane.git\n"));
    EXPECT_FALSE(FileExists(std::wstring(CashierPc::kServiceFolder) + L"\\tmp_startup.bat"));
    ExpectNoTokenAnywhere(result);

    const std::vector<TestPc::Call> clones = pc.CallsOf(L"git");
    ASSERT_EQ(clones.size(), 2u);
    EXPECT_EQ(clones[0].workingDirectory, L"C:\\");
    EXPECT_EQ(clones[0].arguments,
              (std::vector<std::wstring>{L"-c", L"credential.helper=", L"clone",
                                         std::wstring(L"https://") + CashierPc::kUser + L":" + CashierPc::kToken +
                                             L"@github.com/kalvenmoor/quorvane.git",
                                         L"app-folder"}));
    const std::vector<TestPc::Call> npm = pc.CallsOf(L"npm");
    ASSERT_EQ(npm.size(), 1u);
    EXPECT_EQ(npm[0].workingDirectory, CashierPc::kServiceFolder);

    // The service runs as zembrali, PM2's list is saved, and its start at logon is
    // registered: a logon after a restart brings it back.
    const std::vector<CashierPc::Service> running = pc.Pm2Processes();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].name, L"zembrali");
    EXPECT_EQ(running[0].script, L"C:\\app-folder\\server.js");
    EXPECT_TRUE(CashierPc::IsRunning(running[0].pid));
    ASSERT_EQ(pc.Pm2Saved().size(), 1u);
    EXPECT_EQ(pc.Pm2Saved()[0].name, L"zembrali");
    ASSERT_EQ(CashierPc::RunValue(), L"cmd /c pm2 resurrect");

    pc.StopAllServices();
    ConsoleProcessOptions logon = pc.InstallerOptions(L"installer.exe");
    logon.program = L"C:\\windows\\system32\\cmd.exe";
    logon.arguments = L"/c " + CashierPc::RunValue().substr(7);
    const ConsoleProcessResult restart = RunInConsole(logon, 60000);
    EXPECT_EQ(restart.exitCode, 0u) << restart.standardOutput << restart.standardError;
    ASSERT_EQ(pc.Pm2Processes().size(), 1u);
    EXPECT_TRUE(CashierPc::IsRunning(pc.Pm2Processes()[0].pid));
}

TEST_F(ServiceStepsTest, ASecondInstallationReplacesTheFolderOfARunningService)
{
    pc.InstallPrerequisites();
    ASSERT_EQ(pc.RunInstallation().exitCode, 0u);
    ASSERT_EQ(pc.Pm2Processes().size(), 1u);
    const DWORD firstPid = pc.Pm2Processes()[0].pid;
    const std::wstring storedByService = std::wstring(CashierPc::kServiceFolder) + L"\\data\\receipts.db";
    WriteFileBytes(storedByService, "receipts");

    const ConsoleProcessResult second = pc.RunInstallation();

    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(HasLine(Lines(second.standardOutput), kSuccessLine)) << second.standardOutput;
    EXPECT_FALSE(FileExists(storedByService));
    EXPECT_FALSE(CashierPc::IsRunning(firstPid));
    ASSERT_EQ(pc.Pm2Processes().size(), 1u);
    EXPECT_TRUE(CashierPc::IsRunning(pc.Pm2Processes()[0].pid));
    EXPECT_EQ(CashierPc::RunValue(), L"cmd /c pm2 resurrect");
    EXPECT_EQ(CashierPc::RunValuesResurrectingPm2(), 1);
}

TEST_F(ServiceStepsTest, AFailedCloneEndsTheRunWithGitsMessageAboveTheFailureLine)
{
    struct Case {
        const char* name;
        std::string gitMessage;
    };
    const Case cases[] = {
        {"refused token", "fatal: Authentication failed for 'https://github.com/kalvenmoor/quorvane.git/'"},
        {"server unreachable", "fatal: unable to access 'https://github.com/kalvenmoor/quorvane.git/': Could not "
                               "resolve host: github.com"},
        {"folder still in use", "fatal: destination path 'app-folder' already exists and is not an empty directory."},
    };
    pc.InstallPrerequisites();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(CashierPc::kServiceFolder);
        HANDLE heldOpen = INVALID_HANDLE_VALUE;
        if (std::string(c.name) == "refused token") {
            pc.WriteSetting(L"git-server-account", Utf8(std::wstring(CashierPc::kUser) + L":" +
                                                        L"ffffffffffffffffffffffffffffffffffffffff"));
        } else if (std::string(c.name) == "server unreachable") {
            pc.WriteSetting(L"git-server-account", Utf8(std::wstring(CashierPc::kUser) + L":" + CashierPc::kToken));
            pc.WriteSetting(L"git-server-down", "");
        } else {
            DeleteFileW((pc.WorldDir() + L"\\git-server-down").c_str());
            // Another program holds a file of the old folder without delete sharing.
            WriteFileBytes(std::wstring(CashierPc::kServiceFolder) + L"\\printer.lock", "locked");
            heldOpen = CreateFileW((std::wstring(CashierPc::kServiceFolder) + L"\\printer.lock").c_str(), GENERIC_READ,
                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(heldOpen, INVALID_HANDLE_VALUE);
        }

        const ConsoleProcessResult result = pc.RunInstallation();
        if (heldOpen != INVALID_HANDLE_VALUE) {
            CloseHandle(heldOpen);
        }

        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_TRUE(Contains(result.standardError, c.gitMessage + "\n")) << result.standardError;
        const std::vector<std::string> lines = StepLines(result);
        ASSERT_EQ(lines.size(), 3u) << result.standardOutput;
        EXPECT_EQ(lines[1], kCloneFailed);
        EXPECT_EQ(lines[2], kScriptFailed);
        EXPECT_TRUE(pc.Pm2Processes().empty());
        ExpectNoTokenAnywhere(result);
    }
}

TEST_F(ServiceStepsTest, AFailedStartRemovesTheFolderAndOnlyTheServicesOwnProcess)
{
    pc.InstallPrerequisites();
    // Another service that PM2 already runs on this PC.
    const std::wstring other = pc.Root() + L"\\other-service";
    WriteFileBytes(other + L"\\bridge.js", "// another service\n");
    ConsoleProcessOptions startOther = pc.InstallerOptions(L"installer.exe");
    startOther.program = L"C:\\windows\\system32\\cmd.exe";
    startOther.arguments = L"/c pm2 start bridge.js --name printer-bridge";
    startOther.workingDirectory = other;
    ASSERT_EQ(RunInConsole(startOther, 30000).exitCode, 0u);
    pc.WriteSetting(L"pm2-start-fails", "");

    const ConsoleProcessResult result = pc.RunInstallation();

    const std::vector<std::string> lines = StepLines(result);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], kStartFailed) << result.standardOutput;
    EXPECT_EQ(lines.back(), kScriptFailed);
    EXPECT_FALSE(HasLine(lines, kSuccessLine));
    EXPECT_FALSE(DirectoryExists(CashierPc::kServiceFolder));
    const std::vector<CashierPc::Service> left = pc.Pm2Processes();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, L"printer-bridge");
    EXPECT_TRUE(CashierPc::IsRunning(left[0].pid));
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

TEST_F(ServiceStepsTest, AMissingPm2IsInstalledGloballyAndTheRunCompletes)
{
    pc.InstallNode();
    pc.InstallGit();

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = StepLines(result);
    const auto missing = std::find(lines.begin(), lines.end(), "PM2 tidak ditemukan. Install...");
    ASSERT_NE(missing, lines.end()) << result.standardOutput;
    ASSERT_LT(missing + 2, lines.end());
    EXPECT_EQ(*(missing + 2), "added 133 packages in 9s");
    EXPECT_TRUE(HasLine(lines, kSuccessLine));
    const std::vector<TestPc::Call> npm = pc.CallsOf(L"npm");
    ASSERT_EQ(npm.size(), 2u);
    EXPECT_EQ(npm[1].arguments, (std::vector<std::wstring>{L"install", L"-g", L"pm2"}));
    ASSERT_EQ(pc.Pm2Processes().size(), 1u);
}

TEST_F(ServiceStepsTest, MissingCredentialsEndTheRunBeforeTheServiceFolderIsTouched)
{
    struct Case {
        const char* name;
        const wchar_t* user;   // nullptr: unset
        const wchar_t* token;
    };
    const Case cases[] = {{"no USER", nullptr, CashierPc::kToken},
                          {"no TOKEN", CashierPc::kUser, nullptr},
                          {"both empty", L"", L""}};
    pc.InstallPrerequisites();
    const std::wstring earlierFile = std::wstring(CashierPc::kServiceFolder) + L"\\server.js";
    WriteFileBytes(earlierFile, "// the installed service\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.user ? pc.SetEnv(L"USER", c.user) : pc.UnsetEnv(L"USER");
        c.token ? pc.SetEnv(L"TOKEN", c.token) : pc.UnsetEnv(L"TOKEN");

        const ConsoleProcessResult result = pc.RunInstallation();

        const std::vector<std::string> lines = StepLines(result);
        ASSERT_EQ(lines.size(), 3u) << result.standardOutput;
        EXPECT_EQ(lines[1], "\xE2\x9D\x8C USER dan TOKEN belum diatur. Atur keduanya lalu jalankan installer lagi.");
        EXPECT_EQ(lines[2], kScriptFailed);
        EXPECT_EQ(ReadFileBytes(earlierFile), "// the installed service\n");
        EXPECT_TRUE(pc.CallsOf(L"git").empty());
        EXPECT_TRUE(pc.CallsOf(L"pm2").empty());
    }
}

TEST_F(ServiceStepsTest, CharactersInTheCredentialsNeverActAsCommands)
{
    pc.InstallPrerequisites();
    const std::wstring marker = pc.Root() + L"\\injected.txt";
    // No quotes: a Windows command line cannot carry them inside one argument, and
    // neither account names nor tokens of the Git server contain them.
    const std::wstring user = L"kasir&echo injected>" + marker + L"&rem";
    const std::wstring token = L"%PATH%|echo injected>" + marker + L"^&(x)<y";
    pc.SetEnv(L"USER", user);
    pc.SetEnv(L"TOKEN", token);

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_FALSE(FileExists(marker));
    const std::vector<TestPc::Call> git = pc.CallsOf(L"git");
    ASSERT_EQ(git.size(), 1u);
    EXPECT_EQ(git[0].arguments.at(3), L"https://" + user + L":" + token + L"@github.com/kalvenmoor/quorvane.git");
    EXPECT_TRUE(HasLine(Lines(result.standardOutput), kCloneFailed)) << result.standardOutput;
}

TEST_F(ServiceStepsTest, StartupLinesThatPm2PrintsAreRunAndRemoved)
{
    pc.InstallPrerequisites();
    const std::wstring ran = pc.Root() + L"\\startup-ran.txt";
    pc.WriteSetting(L"pm2-startup-output", "[PM2] Init System found: launchd\r\n"
                                           "[PM2] To setup the Startup Script, copy/paste the following command:\r\n"
                                           "echo pm2-startup>\"" + Utf8(ran) + "\"\r\n");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(ReadFileBytes(ran), "pm2-startup\r\n");
    EXPECT_FALSE(FileExists(std::wstring(CashierPc::kServiceFolder) + L"\\tmp_startup.bat"));
    const std::vector<std::string> lines = StepLines(result);
    EXPECT_FALSE(HasLine(lines, kAutostartRegistered));
    EXPECT_FALSE(HasLine(lines, "[PM2] Init System found: launchd"));
    EXPECT_TRUE(HasLine(lines, kSuccessLine));
    EXPECT_EQ(CashierPc::RunValue(), L"");
}

TEST_F(ServiceStepsTest, AFailedLogonRegistrationIsAWarningNotAFailure)
{
    pc.InstallPrerequisites();
    pc.InstallStandInAs(L"planted_program.exe", pc.BinDir() + L"\\reg.exe");
    pc.WriteSetting(L"planted-exit-code", "1");

    const ConsoleProcessResult result = pc.RunInstallation();

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = StepLines(result);
    EXPECT_TRUE(HasLine(lines, "[\xE2\x9A\xA0] Start otomatis tidak bisa didaftarkan: service tidak akan berjalan "
                               "sendiri setelah PC restart."))
        << result.standardOutput;
    EXPECT_FALSE(HasLine(lines, kAutostartRegistered));
    EXPECT_TRUE(HasLine(lines, kSuccessLine));
    EXPECT_EQ(pc.CallsOf(L"planted").size(), 1u);
}

// npm and pm2 are command scripts: a batch that runs one without "call" ends there.
TEST_F(ServiceStepsTest, TheCommandScriptShimsEndABatchThatForgetsCall)
{
    pc.InstallPrerequisites();
    WriteFileBytes(pc.StartDir() + L"\\package.json", "{}\n");
    WriteFileBytes(pc.StartDir() + L"\\forgets_call.bat", "@echo off\r\nnpm install\r\necho after npm\r\n");
    ConsoleProcessOptions options = pc.InstallerOptions(L"installer.exe");
    options.program = L"C:\\windows\\system32\\cmd.exe";
    options.arguments = L"/c forgets_call.bat";

    const ConsoleProcessResult result = RunInConsole(options, 30000);

    EXPECT_TRUE(Contains(result.standardOutput, "found 0 vulnerabilities"));
    EXPECT_FALSE(Contains(result.standardOutput, "after npm"));
}

}  // namespace
